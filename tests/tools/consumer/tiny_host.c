/* A tiny host on the module's C entry points: reads a notebook through a
 * stdio HostFile and prints each sheet's name and how many cells it
 * delivered, and each chart's name and how many drawing objects it sent.
 * Usage: tiny_host NOTEBOOK [1420|1429] */
#include <qpwfilter/filter.h>
#include <stdio.h>
#include <stdlib.h>

/* The callbacks below receive only a HostFile pointer and cast it back to StdioFile to reach f,
   which holds because a struct and its first member share one address. */
typedef struct {
  HostFile base; /* first, as the module expects */
  FILE *f;
} StdioFile;

/* Returns 0 even at the end of the file, so a short read shows only in *count. */
static int32_t FileRead(HostFile *h, void *buffer, uint32_t size, uint32_t *count) {
  *count = (uint32_t)fread(buffer, 1, size, ((StdioFile *)h)->f);
  return 0;
}
static int32_t FileSeek(HostFile *h, int32_t mode, uint32_t offset) {
  return fseek(((StdioFile *)h)->f, (long)offset, mode == 0 ? SEEK_SET : SEEK_CUR);
}
static int32_t FileTell(HostFile *h, uint32_t *offset) {
  *offset = (uint32_t)ftell(((StdioFile *)h)->f);
  return 0;
}

/* The callbacks leave their results here for main, which clears them before each section. */
static unsigned lastBreak, cells, objects, kind;
static char name[64];

static uint16_t OnBreak(uint16_t code, uint16_t zero, uint32_t u1, uint32_t u2) {
  (void)zero, (void)u1, (void)u2;
  lastBreak = code;
  /* Any break but a cell's answers 1; main's read loop sees the break through lastBreak. */
  return code == BREAK_CELL ? 0 : 1;
}
static uint16_t OnCell(const CellRec *cell, uint32_t u1, uint32_t u2) {
  (void)cell, (void)u1, (void)u2;
  ++cells;
  return 0;
}
static uint16_t OnText(const TextCellRec *rec, uint16_t count, const char *text, uint16_t more, uint32_t u1,
                       uint32_t u2) {
  (void)rec, (void)count, (void)text, (void)more, (void)u1, (void)u2;
  ++cells;
  return 0;
}
static uint16_t OnSectionType(uint16_t k, uint32_t u1, uint32_t u2) {
  (void)u1, (void)u2;
  kind = k;
  return 0;
}
static uint16_t OnObject(uint16_t code, uint32_t size, const void *data, uint32_t u1, uint32_t u2) {
  (void)code, (void)size, (void)data, (void)u1, (void)u2;
  ++objects;
  return 0;
}
static uint16_t OnName(const char *text, uint32_t u1, uint32_t u2) {
  (void)u1, (void)u2;
  /* Keeps a copy for main to print after the section is read, cut to 63 characters and the
     terminator. */
  snprintf(name, sizeof name, "%s", text);
  return 0;
}
/* Gives the same answer whatever the code: last column in the high 16 bits, first in the low, so
   255 << 16 is 0x00FF0000. */
static uint16_t OnQuery(uint16_t code, uint32_t *answer, uint32_t u1, uint32_t u2) {
  (void)code, (void)u1, (void)u2;
  *answer = 255u << 16; /* columns 0 to 255 */
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  StdioFile file = {{0, FileRead, 0, FileSeek, FileTell}, fopen(argv[1], "rb")};
  if (!file.f) return 3;
  uint16_t type = argc > 2 ? (uint16_t)atoi(argv[2]) : VW_FILETYPE_QPW6;

  VwProc *proc = VwAllocProc();
  StreamBuffer *stream = NULL;
  VwLocalUp(&file.base, &stream, proc);
  VwSetSoRtn(SO_BREAK, (VwRoutine)OnBreak, proc);
  VwSetSoRtn(SO_CELLDATA, (VwRoutine)OnCell, proc);
  VwSetSoRtn(SO_CELLTEXT, (VwRoutine)OnText, proc);
  VwSetSoRtn(SO_SECTIONNAME, (VwRoutine)OnName, proc);
  VwSetSoRtn(SO_QUERY, (VwRoutine)OnQuery, proc);
  VwSetSoRtn(SO_SECTIONTYPE, (VwRoutine)OnSectionType, proc);
  VwSetSoRtn(SO_VECTOROBJECT, (VwRoutine)OnObject, proc);
  VwSetUser(1, 2, proc);
  FileInfoBlock info;
  uint16_t status = VwStreamOpen(stream, type, NULL, &info, proc);
  /* The cast through int16_t prints a status of 0xFFFF as -1, not 65535. */
  printf("open %d\n", (int)(int16_t)status);
  int sections = 0;
  /* A failed open skips the loop but still runs the cleanup; the cap ends a run that keeps
     reporting further sections. */
  while (status == 0 && sections < 1000) {
    /* Cleared before the section starts, or a section that sends no name or type would show the
       previous one's. */
    name[0] = 0;
    cells = objects = kind = 0;
    lastBreak = 0;
    VwStreamSection(stream, proc);
    for (int reads = 0; reads < 1000000 && lastBreak != BREAK_SECTION && lastBreak != BREAK_LAST_SECTION; ++reads)
      VwStreamRead(stream, proc);
    if (kind == SECTION_CHART)
      printf("chart %s: %u objects\n", name, objects);
    else
      printf("sheet %s: %u cells\n", name, cells);
    ++sections;
    /* Only BREAK_SECTION promises another section; the last one, or running out of reads, ends
       here after its line is printed. */
    if (lastBreak != BREAK_SECTION) break;
  }
  VwStreamClose(stream, proc);
  HostFile *back = NULL;
  VwLocalDown(stream, &back);
  VwFreeProc(proc);
  /* Closed last, since the module reads through file.f while the stream is in use. */
  fclose(file.f);
  return 0;
}
