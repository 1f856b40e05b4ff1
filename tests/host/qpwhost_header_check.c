/* Built as C11: the host library's C header stands on its own in C, and a
 * C program linked with the library reads a notebook through it.  Prints
 * what it read of the notebook named first, then "every check holds" when
 * they all do (and exits 0). */
#include "qpwhost/qpwhost.h"

#include <stdio.h>
#include <string.h>

static int CountCells(void* user, uint32_t row, const qpw_cell* cells, uint32_t count) {
  (void)row;
  (void)cells;
  *(unsigned long*)user += count;
  return 0;
}

int main(int argc, char** argv) {
  qpw_notebook* nb = NULL;
  int sheets = 0, charts = 0, ok = 1;
  unsigned long cells = 0;
  char* svg = NULL;
  size_t size = 0;
  const char* missing = "/nonexistent/book.wb2";
  const char* message;
  if (argc < 2) return 2;
  if (qpw_open_file(argv[1], 0, NULL, &nb) != QPW_OK) {
    fprintf(stderr, "%s\n", qpw_message(nb));
    qpw_close(nb);
    return 1;
  }
  ok &= qpw_sheet_count(nb, &sheets) == QPW_OK;
  for (int i = 0; i < sheets; ++i) ok &= qpw_sheet_rows(nb, i, QPW_TEXT_DISPLAY, CountCells, &cells) == QPW_OK;
  ok &= qpw_chart_count(nb, &charts) == QPW_OK;
  ok &= charts > 0 && qpw_chart_svg(nb, 0, 600, NULL, &svg, &size) == QPW_OK && svg != NULL &&
        strncmp(svg, "<?xml", 5) == 0 && strlen(svg) == size;
  qpw_free(svg);
  for (int i = 0; i < charts; ++i) {
    qpw_chart_description d;
    ok &= qpw_chart_describe(nb, i, &d) == QPW_OK && d.present == 1 && d.kind >= QPW_CHART_BARS &&
          d.kind <= QPW_CHART_NOTHING && d.category_count == d.points && d.title != NULL;
    for (uint32_t s = 0; ok && s < d.series_count; ++s)
      ok &= d.series[s].name != NULL && d.series[s].range != NULL && d.series[s].points > 0;
  }
  printf("%d sheets, %lu cells, %d charts\n", sheets, cells, charts);
  qpw_close(nb);

  ok &= qpw_open_file(missing, 0, NULL, &nb) == QPW_MISSING_FILE;
  message = qpw_message(nb);
  ok &= strncmp(message, missing, strlen(missing)) == 0 && strcmp(message + strlen(missing), ": no such file") == 0;
  ok &= qpw_exit_code(QPW_MISSING_FILE) == 3 && strcmp(qpw_status_name(QPW_MISSING_FILE), "missing-file") == 0;
  qpw_close(nb);
  if (ok) printf("every check holds\n");
  return ok ? 0 : 1;
}
