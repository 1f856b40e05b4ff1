/* qpwhost C API: a notebook's sheets, rows of cells and charts for C and
 * for bindings (ctypes, pybind11, WebAssembly), as a thin layer over the
 * C++ Document and Visitor of qpwhost/host.h.
 *
 * Results are the host library's statuses, with qpwview's exit codes and
 * its one-line messages "FILE: REASON".  Every call that can fail returns a
 * qpw_status; the message of the last failed call on a notebook is
 * qpw_message(notebook).
 *
 * Memory: strings and arrays the API hands out belong to the notebook and
 * stay valid until qpw_close, unless a call says otherwise: the cells a row
 * callback receives last for that call, a message until the next call on
 * its notebook, and what a call hands over with "free with qpw_free" is the
 * caller's.  Texts are UTF-8.
 *
 * Threads: one thread at a time per notebook; different notebooks may be
 * read at once in any threads. */
#ifndef QPWHOST_QPWHOST_H
#define QPWHOST_QPWHOST_H

#include <stddef.h>
#include <stdint.h>

/* Exported from libqpwhost.so, whose other symbols are hidden. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Results ---------------------------------------------------------- */

/* The host library's statuses, in its order (qpwhost::Status). */
typedef enum qpw_status {
  QPW_OK = 0,
  QPW_MISSING_FILE = 1,     /* no such file */
  QPW_IS_DIRECTORY = 2,     /* the path names a directory */
  QPW_UNREADABLE = 3,       /* cannot be opened or read, or not a regular file */
  QPW_EMPTY = 4,            /* zero bytes */
  QPW_NOT_NOTEBOOK = 5,     /* not a .wb1/.wb2 notebook, or a file type not 1420 or 1429 */
  QPW_VERSION_REFUSED = 6,  /* the module refused the notebook's version */
  QPW_NO_SHEET = 7,         /* no sheet, a sheet or chart index past the last, or no open notebook */
  QPW_PROTECTED = 8,        /* a password-protected notebook */
  QPW_TRUNCATED = 9,        /* cut short: the data end early */
  QPW_MODULE_LOAD = 10,     /* the filter module cannot be loaded */
  QPW_OUT_OF_MEMORY = 11,
  QPW_DAMAGED = 12          /* its records stop making sense before its end */
} qpw_status;

/* The exit code qpwview gives a status: 0 for QPW_OK, 3 to 13 for the
 * failures. */
int qpw_exit_code(qpw_status status);
/* "ok", "missing-file", "not-notebook", ...: static text. */
const char* qpw_status_name(qpw_status status);
/* "no such file", "is empty", ...: static text. */
const char* qpw_status_reason(qpw_status status);

/* ---- Opening ----------------------------------------------------------- */

typedef struct qpw_notebook qpw_notebook;

/* Opens the notebook at `path`.  `file_type` 0 takes the type from the
 * file's version word; 1420 or 1429 forces it.  `module_path` names the
 * filter module to load, or is NULL for the default search (the
 * environment variable QPWFILTER_MODULE, beside the executable, the
 * installed library folder, the loader's path).
 *
 * *notebook receives a handle also when the open fails, holding the
 * failure's message for qpw_message (every later call on it returns the
 * same status and keeps that message); close it with qpw_close either way.
 * Only when not even the handle can be had is *notebook NULL, with
 * QPW_OUT_OF_MEMORY (also the answer when `notebook` itself is NULL). */
qpw_status qpw_open_file(const char* path, uint16_t file_type, const char* module_path, qpw_notebook** notebook);

/* Opens a notebook of `size` bytes held in memory, as qpw_open_file does;
 * `name` (NULL: "notebook") stands for the file in messages.  The bytes
 * are copied: the caller's may go as soon as the call returns. */
qpw_status qpw_open_memory(const void* bytes, size_t size, const char* name, uint16_t file_type,
                           const char* module_path, qpw_notebook** notebook);

/* Closes a notebook and frees everything it handed out; NULL is allowed. */
void qpw_close(qpw_notebook* notebook);

/* The one-line message "FILE: REASON" of the last call on `notebook` that
 * failed, "" when the last call succeeded.  Valid until the next call on
 * the notebook. */
const char* qpw_message(const qpw_notebook* notebook);

/* 1420 or 1429; 0 for a notebook that did not open. */
uint16_t qpw_file_type(const qpw_notebook* notebook);

/* ---- Sheets ----------------------------------------------------------- */

/* Number of sheets; the first call walks the notebook's sheets once. */
qpw_status qpw_sheet_count(qpw_notebook* notebook, int* count);

typedef struct qpw_sheet {
  int32_t index;                     /* 0-based */
  const char* name;                  /* "" when the sheet has none */
  uint32_t column_count;             /* columns 0 .. column_count - 1, at most 256 */
  const uint32_t* column_widths;     /* in characters, one per column */
  const char* const* column_letters; /* "A", "B", ..., one per column */
  uint32_t date_base;                /* Julian day number of serial date 0 */
  uint32_t row_count;                /* rows the walk delivers: 0 .. row_count - 1 (for progress) */
} qpw_sheet;

/* The name, columns and date base of sheet `sheet` (0-based).  The
 * pointers belong to the notebook. */
qpw_status qpw_sheet_info(qpw_notebook* notebook, int sheet, qpw_sheet* info);

enum {
  QPW_CELL_EMPTY = 0,
  QPW_CELL_INTEGER = 1,
  QPW_CELL_NUMBER = 2,
  QPW_CELL_LABEL = 3
};

/* Number format kinds (format_kind), alignments (align) and font bits
 * (font_bits) are the filter module's: FMT_*, ALIGN_* and FONT_* of
 * qpwfilter/filter.h. */
typedef struct qpw_cell {
  int32_t type;            /* QPW_CELL_* */
  int32_t integer;         /* an integer cell's value */
  double number;           /* the value of an integer or number cell; 0 otherwise */
  const char* text;        /* a label's text; "" otherwise */
  size_t text_size;        /* bytes, without the closing NUL (a label may hold NUL bytes) */
  const char* display;     /* as the notebook shows the cell, when asked for; "" otherwise */
  size_t display_size;
  const char* raw;         /* the plain value (dates in ISO 8601), when asked for; "" otherwise */
  size_t raw_size;
  uint16_t format_kind;    /* the number format fields as the module sent them */
  uint16_t format_detail;
  uint32_t format_flags;
  uint16_t align;
  uint16_t font_bits;
} qpw_cell;

/* Which texts a walk makes for each cell: making them costs more than
 * delivering the cell. */
#define QPW_TEXT_DISPLAY 1u
#define QPW_TEXT_RAW 2u

/* Called once per row, in order, with one cell per column (`count` of
 * them; columns without a cell are QPW_CELL_EMPTY).  The cells and their
 * texts are valid during the call only.  Returning non-zero stops the
 * walk; the callback must return (no longjmp, no C++ exception). */
typedef int (*qpw_row_fn)(void* user, uint32_t row, const qpw_cell* cells, uint32_t count);

/* Walks the rows of sheet `sheet` (0-based, any order), making the texts
 * `texts` asks for (QPW_TEXT_DISPLAY | QPW_TEXT_RAW, or 0).  Memory stays
 * that of one row whatever the sheet's size.  QPW_OK also when the
 * callback stopped the walk.  With `row` NULL nothing is walked: the call
 * only says whether the sheet is there. */
qpw_status qpw_sheet_rows(qpw_notebook* notebook, int sheet, unsigned texts, qpw_row_fn row, void* user);

/* The XLSX number format code of a cell's format fields ("General",
 * "#,##0.00", "dd-mmm-yy", ...), made from the description the displayed
 * text is made from.  *code is the caller's: free with qpw_free. */
qpw_status qpw_format_code(uint16_t format_kind, uint16_t format_detail, uint32_t format_flags, char** code);

/* ---- Charts ----------------------------------------------------------- */

/* Number of charts; the first chart call reads the whole notebook once
 * and keeps its charts' drawings. */
qpw_status qpw_chart_count(qpw_notebook* notebook, int* count);

/* The name of chart `chart` (0-based); "" when it has none.  The text
 * belongs to the notebook. */
qpw_status qpw_chart_name(qpw_notebook* notebook, int chart, const char** name);

/* Chart `chart` as SVG 1.1 text.  `pixel_width` sets the picture's width
 * attribute (its height keeps the drawing's proportions); 0 leaves the
 * size to the viewer.  With `id_prefix` NULL the text is a standalone SVG
 * file; otherwise it is an <svg> element to put inline into an HTML page,
 * every id it defines prefixed with `id_prefix` so that several charts can
 * share a page.  *svg (NUL-terminated, *size bytes without the NUL; `size`
 * may be NULL) is the caller's: free with qpw_free. */
qpw_status qpw_chart_svg(qpw_notebook* notebook, int chart, int pixel_width, const char* id_prefix, char** svg,
                         size_t* size);

/* What a chart draws (chart_kind), from its type code, as the drawing
 * chooses its body. */
enum {
  QPW_CHART_BARS = 0,           /* clustered bars */
  QPW_CHART_STACKED_BARS = 1,
  QPW_CHART_LINES = 2,          /* lines with markers */
  QPW_CHART_MARKERS = 3,        /* markers only */
  QPW_CHART_AREAS = 4,          /* filled areas, drawn over each other in series order */
  QPW_CHART_PIE = 5,            /* one pie, from the first series */
  QPW_CHART_PIE_PER_SERIES = 6, /* one pie per series, in a grid */
  QPW_CHART_NOTHING = 7         /* the type draws nothing */
};

/* Where the legend sits (legend_place). */
enum {
  QPW_LEGEND_NONE = 0,
  QPW_LEGEND_RIGHT = 1,
  QPW_LEGEND_BELOW = 2,
  QPW_LEGEND_LEFT = 3,
  QPW_LEGEND_ABOVE = 4,
  QPW_LEGEND_INSIDE = 5
};

/* Slice labels of a pie (pie_labels). */
enum {
  QPW_PIE_LABELS_NONE = 0,
  QPW_PIE_LABELS_PERCENT = 1,
  QPW_PIE_LABELS_VALUE = 2
};

/* One data series: the cells it is drawn from and its style.  Point k is
 * read from the cell k rows down the range's first column, going on down
 * the next column when one is full: row first_row + k % rows, column
 * first_col + k / rows, with rows = last_row - first_row + 1. */
typedef struct qpw_chart_series {
  const char* name;      /* the legend text ("" when it has none) */
  int32_t sheet;         /* the data sheet, 0-based among the sheets; -1 when it is none of them */
  int32_t drawn;         /* 1 when the range lies on the chart's data sheet (the drawing reads only that one) */
  uint32_t first_row, first_col, last_row, last_col; /* 0-based corners, inclusive */
  uint32_t points;       /* cells of the range */
  const char* range;     /* A1 form: "B2:B5", or "B2" for one cell */
  uint32_t colour;       /* fill (and line) as 0x00RRGGBB */
  uint32_t edge_colour;  /* marker outline as 0x00RRGGBB */
  int32_t hatch;         /* -1 solid, else the hatch 0..5 (horizontal, vertical, down diagonal, up
                            diagonal, cross, diagonal cross) */
  int32_t line_style;    /* 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none */
  int32_t marker;        /* marker symbol 0..15 (other values draw a circle) */
} qpw_chart_series;

/* A chart's description.  With present 0 the chart has none (its state
 * could not be read): every other field is then 0, NULL or "". */
typedef struct qpw_chart_description {
  int32_t present;
  int32_t type;            /* the chart type code, 0..127 */
  int32_t kind;            /* QPW_CHART_* */
  int32_t three_d;         /* 1 when drawn in 3-D */
  int32_t legend;          /* 1 when the legend is drawn */
  int32_t legend_place;    /* QPW_LEGEND_* */
  int32_t sheet;           /* the data sheet, 0-based among the sheets; -1 when none */
  uint32_t points;         /* categories (data points per series), 1..64 */
  uint32_t series_count;
  const qpw_chart_series* series;  /* in drawing order; a pie draws the first only */
  uint32_t category_count;         /* one label per point */
  const char* const* categories;   /* "" for a point without a label */
  const char* title;       /* the four titles, "" when the chart has none */
  const char* subtitle;
  const char* x_title;
  const char* y_title;
  /* The value axis in the sheet's units: a manual axis has the bounds and
   * step the chart stores, an automatic one those chosen from the data. */
  int32_t axis_automatic;
  double axis_low, axis_high, axis_step;
  int32_t pie_labels;      /* QPW_PIE_LABELS_* */
} qpw_chart_description;

/* The description of chart `chart` (0-based): its family, series and their
 * cells, categories, titles and value axis, with the legend texts the
 * drawing takes from label cells.  The strings and arrays belong to the
 * notebook. */
qpw_status qpw_chart_describe(qpw_notebook* notebook, int chart, qpw_chart_description* description);

/* Frees what a call handed over "free with qpw_free"; NULL is allowed. */
void qpw_free(void* p);

#ifdef __cplusplus
}
#endif

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#endif /* QPWHOST_QPWHOST_H */
