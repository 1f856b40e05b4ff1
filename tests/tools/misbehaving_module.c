/* A module that passes the host's checks and then misbehaves when a
 * notebook is opened, as QPW_MISBEHAVE says: "hang" loops for ever,
 * "crash" aborts; "hang-in-section" opens the notebook and then loops for
 * ever in its first section, when the outputs' part files exist.  It lets
 * the tests see how qpwview handles a worker that never reports. */
#include <qpwfilter/filter.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static uint16_t Nothing(void) { return 0; }

static uint16_t Info(void *answer, uint16_t id) {
  uint16_t *w = (uint16_t *)answer;
  switch (id) {
    case VW_INFO_SAVESIZE: w[0] = VW_SAVEDATA_SIZE; return 1;
    case VW_INFO_RTNOFFSET: w[0] = VW_SORTN_OFFSET; return 1;
    case VW_INFO_SECTIONSIZE: w[0] = VW_SECTIONDATA_SIZE; return 1;
    case VW_INFO_FILETYPECOUNT: w[0] = 2; return 1;
    case VW_INFO_FILETYPES: w[0] = VW_FILETYPE_QPW; w[1] = VW_FILETYPE_QPW6; return 1;
    default: return 0;
  }
}

static char procBlock[16384];
static VwProc *Alloc(void) { return (VwProc *)procBlock; }
static void LocalUp(HostFile *file, StreamBuffer **stream, VwProc *proc) {
  (void)file;
  *stream = (StreamBuffer *)proc;
}

static uint16_t Open(StreamBuffer *s, uint16_t type, void *reserved, void *info, VwProc *proc) {
  (void)s, (void)type, (void)reserved, (void)info, (void)proc;
  const char *how = getenv("QPW_MISBEHAVE");
  if (how && strcmp(how, "crash") == 0) abort();
  if (how && strcmp(how, "hang-in-section") == 0) return 0;
  for (;;) pause();
}

static uint16_t Section(StreamBuffer *s, VwProc *proc) {
  (void)s, (void)proc;
  for (;;) pause();
  return 0;
}

QPW_EXPORT void VwGetRtns(VwRoutine *table, uint16_t level) {
  (void)level;
  for (int i = 0; i < VW_RTN_COUNT; ++i) table[i] = (VwRoutine)Nothing;
  table[VW_RTN_GETINFO] = (VwRoutine)Info;
  table[VW_RTN_ALLOCPROC] = (VwRoutine)Alloc;
  table[VW_RTN_LOCALUP] = (VwRoutine)LocalUp;
  table[VW_RTN_STREAMOPEN] = (VwRoutine)Open;
  table[VW_RTN_STREAMSECTION] = (VwRoutine)Section;
}
