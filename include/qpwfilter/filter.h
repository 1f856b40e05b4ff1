/* qpwfilter: the host's contract with the notebook filter module.
 *
 * A host viewer engine loads libqpwfilter, asks VwGetRtns for the entry
 * table, hands the module a HostFile and a set of output routines, and drives
 * it section by section.  Everything the module delivers reaches the host
 * through the output routines below, as the records declared here.
 *
 * All records are little-endian and laid out exactly as the host receives
 * them; the static checks at the end of each record pin every offset.
 * This header compiles as C11 and as C++.
 */
#ifndef QPWFILTER_FILTER_H
#define QPWFILTER_FILTER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QPW_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define QPW_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if defined(__GNUC__)
#define QPW_EXPORT __attribute__((visibility("default")))
#else
#define QPW_EXPORT
#endif

/* ---- Opaque objects and the host file ---------------------------------- */

typedef struct VwProc VwProc;             /* opaque to the host */
typedef struct StreamBuffer StreamBuffer; /* opaque to the host */
typedef struct HostFile HostFile;
typedef void (*VwRoutine)(void); /* generic routine address */

struct HostFile {         /* a host embeds this first in its own file object */
  VwRoutine Reserved0;    /* not called */
  int32_t (*Read)(HostFile *f, void *buffer, uint32_t size, uint32_t *count);
  VwRoutine Reserved2;    /* not called */
  int32_t (*Seek)(HostFile *f, int32_t mode, uint32_t offset);
  int32_t (*Tell)(HostFile *f, uint32_t *offset);
}; /* each returns 0 for success */

/* ---- Status words -------------------------------------------------------- */

#define VW_OK 0x0000u
#define VW_ERR_READ 0xFFFFu      /* a host read or seek failed, or data ended */
#define VW_ERR_VERSION 0xFFFEu   /* the notebook's version is refused */
#define VW_ERR_NOSHEET 0xFFFDu   /* no sheet before end-of-sheets or end of data */
#define VW_ERR_PROTECTED 0xFFFCu /* the notebook carries record 75 */
#define VW_ERR_NOMEM 0xFFFAu     /* no memory for the graph table */

/* ---- File types and information ids ------------------------------------- */

#define VW_FILETYPE_QPW 1420u  /* "Quattro Pro for Windows" */
#define VW_FILETYPE_QPW6 1429u /* "Quattro Pro 6.0 for Windows" */

/* ---- The version record ------------------------------------------------- */

/* A notebook's first record, of type 0 and length 2, holds its version
 * word, which names its file type.  VwStreamOpen refuses a notebook opened
 * as type 1429 whose word is not VW_VERSION_QPW6 (VW_ERR_VERSION). */
#define VW_VERSION_QPW 0x1001u  /* file type 1420 */
#define VW_VERSION_QPW6 0x1002u /* file type 1429 */

#define VW_INFO_SAVESIZE 1      /* 16-bit 32 */
#define VW_INFO_RTNOFFSET 2     /* 16-bit 10424 */
#define VW_INFO_FILETYPECOUNT 6 /* 16-bit 2 */
#define VW_INFO_FILETYPES 7     /* two 16-bit ids */
#define VW_INFO_BUILDDATE 8     /* "Mmm dd yyyy" and NUL, 12 bytes */
#define VW_INFO_BUILDTIME 9     /* "hh:mm:ss" and NUL, 9 bytes */
#define VW_INFO_SECTIONSIZE 11  /* 16-bit 2864 */
#define VW_INFO_MAGIC 12        /* 32-bit 0x12345678 */

#define VW_SAVEDATA_SIZE 32u
#define VW_SECTIONDATA_SIZE 2864u
#define VW_SORTN_OFFSET 10424u

/* Slots of the table VwGetRtns fills. */
enum {
  VW_RTN_STREAMOPEN = 0,
  VW_RTN_STREAMSECTION = 1,
  VW_RTN_STREAMREAD = 2,
  VW_RTN_STREAMTELL = 3,
  VW_RTN_STREAMSEEK = 4,
  VW_RTN_GETINFO = 5,
  VW_RTN_GETDATA = 6,
  VW_RTN_SETDATA = 7,
  VW_RTN_LOCALUP = 8,
  VW_RTN_LOCALDOWN = 9,
  VW_RTN_ALLOCPROC = 10,
  VW_RTN_FREEPROC = 11,
  VW_RTN_SETUSER = 12,
  VW_RTN_SETSORTN = 13,
  VW_RTN_STREAMCLOSE = 14,
  VW_RTN_GETSECTIONDATA = 15,
  VW_RTN_SETSECTIONDATA = 16,
  VW_RTN_STREAMREADRECORD = 17,
  VW_RTN_DOSPECIAL = 18, /* only for an interface level above 18 */
  VW_RTN_COUNT = 19
};

/* ---- Records handed to the host ------------------------------------------ */

/* Filled through the fourth argument of VwStreamOpen; the first word gives
 * the block's size, 121 bytes. */
typedef struct FileInfoBlock {
  uint16_t Size;      /* 121 */
  uint16_t Version;   /* 3 */
  char TypeName[117]; /* the type name with its NUL */
} FileInfoBlock;
QPW_STATIC_ASSERT(offsetof(FileInfoBlock, TypeName) == 4, "FileInfoBlock");
QPW_STATIC_ASSERT(offsetof(FileInfoBlock, TypeName) + sizeof(((FileInfoBlock *)0)->TypeName) == 121,
                  "FileInfoBlock holds 121 bytes");

/* CellRec.CellType */
#define CELL_INTEGER 0u
#define CELL_NUMBER 4u
#define CELL_EMPTY 9u

/* CellRec.FmtKind */
#define FMT_GENERAL 0u
#define FMT_CURRENCY 1u
#define FMT_PERCENT 2u
#define FMT_EXPONENTIAL 3u
#define FMT_NUMERIC 4u
#define FMT_CUSTOM 5u
#define FMT_DATE 6u
#define FMT_TIME 7u

/* CellRec.FmtFlags: how a number, date or time is written.  FmtDetail of a
 * date or time holds the order of its fields, three bits a field. */
#define FMT_FLAG_THOUSANDS 0x8u           /* thousands separators */
#define FMT_FLAG_MONTH_NUMBER 0x100u      /* a month as a number, with FMT_FLAG_MONTH_DIGITS */
#define FMT_FLAG_DASHES 0x200u            /* "-" between the date fields */
#define FMT_FLAG_DOTS 0x400u              /* "." between the date fields */
#define FMT_FLAG_NAMES 0x800u             /* a month or weekday written as a name */
#define FMT_FLAG_MONTH_FULL 0x1000u       /* the month's full name */
#define FMT_FLAG_MONTH_SHORT 0x2000u      /* the month's short name */
#define FMT_FLAG_MONTH_DIGITS 0x4000u     /* a month as a number, with FMT_FLAG_MONTH_NUMBER */
#define FMT_FLAG_YEAR_LONG 0x8000u        /* a year of four digits */
#define FMT_FLAG_YEAR_SHORT 0x10000u      /* a year of two digits */
#define FMT_FLAG_MINUTES 0x20000u
#define FMT_FLAG_SECONDS 0x40000u         /* minutes and seconds */
#define FMT_FLAG_AMPM 0x80000u            /* a 12-hour clock with AM/PM */
#define FMT_FLAG_DAY 0x200000u
#define FMT_FLAG_WEEKDAY_LONG 0x400000u   /* the weekday's full name */
#define FMT_FLAG_WEEKDAY_SHORT 0x800000u  /* the weekday's short name */

/* Align of CellRec and TextCellRec */
#define ALIGN_LEFT 0u
#define ALIGN_RIGHT 1u
#define ALIGN_CENTRE 2u

/* FontBits */
#define FONT_BOLD 1u
#define FONT_ITALIC 2u
#define FONT_UNDERLINE 4u
#define FONT_STRIKEOUT 8u

typedef struct CellRec {
  uint16_t Size;     /* 32 */
  uint16_t CellType; /* CELL_INTEGER, CELL_NUMBER or CELL_EMPTY */
  uint16_t FmtKind;
  uint16_t Pad0;
  uint32_t FmtFlags;
  uint16_t FmtDetail;
  uint16_t Align;
  uint16_t FontBits;
  uint16_t Pad1;
  uint8_t Value[8]; /* int32 (CELL_INTEGER) or IEEE double (CELL_NUMBER) */
  uint8_t Reserved[4];
} CellRec;
QPW_STATIC_ASSERT(sizeof(CellRec) == 32, "CellRec size");
QPW_STATIC_ASSERT(offsetof(CellRec, CellType) == 2, "CellRec");
QPW_STATIC_ASSERT(offsetof(CellRec, FmtKind) == 4, "CellRec");
QPW_STATIC_ASSERT(offsetof(CellRec, FmtFlags) == 8, "CellRec");
QPW_STATIC_ASSERT(offsetof(CellRec, FmtDetail) == 12, "CellRec");
QPW_STATIC_ASSERT(offsetof(CellRec, Align) == 14, "CellRec");
QPW_STATIC_ASSERT(offsetof(CellRec, FontBits) == 16, "CellRec");
QPW_STATIC_ASSERT(offsetof(CellRec, Value) == 20, "CellRec");

typedef struct TextCellRec {
  uint16_t Size; /* 6 */
  uint16_t Align;
  uint16_t FontBits;
} TextCellRec;
QPW_STATIC_ASSERT(sizeof(TextCellRec) == 6, "TextCellRec size");

typedef struct ColumnRec {
  uint16_t Size; /* 48 */
  uint16_t Pad;
  uint32_t Width; /* in characters */
  char Name[24];  /* column letters, NUL-terminated */
} ColumnRec;
QPW_STATIC_ASSERT(sizeof(ColumnRec) == 32, "ColumnRec size");
QPW_STATIC_ASSERT(offsetof(ColumnRec, Width) == 4, "ColumnRec");
QPW_STATIC_ASSERT(offsetof(ColumnRec, Name) == 8, "ColumnRec");

/* Section kinds sent with SoSectionType */
#define SECTION_SHEET 1u
#define SECTION_CHART 6u

/* SoBreak codes */
#define BREAK_LAST_SECTION 2u
#define BREAK_SECTION 3u
#define BREAK_CELL 4u
#define BREAK_DRAWING 10u

/* ---- Vector drawing records ---------------------------------------------- */

typedef struct VectorHeader {
  uint16_t Size; /* 20 */
  int16_t Left, Top, Right, Bottom;
  uint16_t UnitsX;     /* 144 */
  uint16_t UnitsY;     /* 144 */
  uint16_t Mode;       /* 2 */
  uint32_t Background; /* 0x00FFFFFF */
} VectorHeader;
QPW_STATIC_ASSERT(sizeof(VectorHeader) == 20, "VectorHeader size");
QPW_STATIC_ASSERT(offsetof(VectorHeader, UnitsX) == 10, "VectorHeader");
QPW_STATIC_ASSERT(offsetof(VectorHeader, Background) == 16, "VectorHeader");

/* The 16-bit LOGFONT layout. */
typedef struct FontDesc {
  int16_t Height, Width, Escapement, Orientation, Weight;
  uint8_t Italic, Underline, StrikeOut, CharSet;
  uint8_t OutPrecision, ClipPrecision, Quality, PitchAndFamily;
  char FaceName[32];
} FontDesc;
QPW_STATIC_ASSERT(sizeof(FontDesc) == 50, "FontDesc size");
QPW_STATIC_ASSERT(offsetof(FontDesc, Escapement) == 4, "FontDesc");
QPW_STATIC_ASSERT(offsetof(FontDesc, Italic) == 10, "FontDesc");
QPW_STATIC_ASSERT(offsetof(FontDesc, FaceName) == 18, "FontDesc");

/* PenDesc.Style: the Windows pen styles.  The module draws with PEN_SOLID
 * and passes a series' line style on as it stands. */
#define PEN_SOLID 0
#define PEN_DASH 1
#define PEN_DOT 2
#define PEN_DASHDOT 3
#define PEN_DASHDOTDOT 4
#define PEN_NULL 5 /* draws no line */
#define PEN_INSIDEFRAME 6

/* BrushDesc.Style: the Windows brush styles */
#define BRUSH_SOLID 0u
#define BRUSH_HOLLOW 1u
#define BRUSH_HATCHED 2u

/* BrushDesc.Hatch, with BRUSH_HATCHED: the Windows hatch styles */
#define HATCH_HORIZONTAL 0u
#define HATCH_VERTICAL 1u
#define HATCH_FDIAGONAL 2u /* lines falling to the right */
#define HATCH_BDIAGONAL 3u /* lines rising to the right */
#define HATCH_CROSS 4u
#define HATCH_DIAGCROSS 5u
#define HATCH_STYLE_COUNT 6u

/* The 16-bit word of VaHatchMode: the background of a hatch's gaps */
#define HATCHMODE_TRANSPARENT 1u
#define HATCHMODE_OPAQUE 2u

typedef struct PenDesc {
  int16_t Style; /* PEN_SOLID ... PEN_INSIDEFRAME */
  int16_t WidthX;
  int16_t WidthY;
  uint16_t Reserved;
  uint32_t Colour;
} PenDesc;
QPW_STATIC_ASSERT(sizeof(PenDesc) == 12, "PenDesc size");
QPW_STATIC_ASSERT(offsetof(PenDesc, Colour) == 8, "PenDesc");

typedef struct BrushDesc {
  uint16_t Style; /* BRUSH_SOLID, BRUSH_HOLLOW or BRUSH_HATCHED */
  uint16_t Reserved0;
  uint32_t Colour;
  uint16_t Hatch;
  uint16_t Reserved1;
} BrushDesc;
QPW_STATIC_ASSERT(sizeof(BrushDesc) == 12, "BrushDesc size");
QPW_STATIC_ASSERT(offsetof(BrushDesc, Colour) == 4, "BrushDesc");
QPW_STATIC_ASSERT(offsetof(BrushDesc, Hatch) == 8, "BrushDesc");

/* Head of a VoText object; the characters follow without a NUL. */
typedef struct TextRec {
  int16_t X, Y;
  uint16_t Align; /* 0 left, 2 right, 6 centre; + 0 top, 8 bottom, 24 baseline */
  uint16_t Count;
} TextRec;
QPW_STATIC_ASSERT(sizeof(TextRec) == 8, "TextRec size");

typedef struct BoxRec {
  int16_t X1, Y1, X2, Y2;
} BoxRec;
QPW_STATIC_ASSERT(sizeof(BoxRec) == 8, "BoxRec size");

typedef struct PolyHead {
  uint16_t Kind; /* 2 */
  uint16_t Count;
} PolyHead;
QPW_STATIC_ASSERT(sizeof(PolyHead) == 4, "PolyHead size");

typedef struct PointRec {
  int16_t X, Y;
} PointRec;
QPW_STATIC_ASSERT(sizeof(PointRec) == 4, "PointRec size");

typedef struct WedgeRec {
  int16_t X1, Y1, X2, Y2;
  int16_t StartAngle, EndAngle; /* tenths of a degree, counter-clockwise */
} WedgeRec;
QPW_STATIC_ASSERT(sizeof(WedgeRec) == 12, "WedgeRec size");

typedef struct FigureRec {
  uint16_t Size; /* 12 */
  int16_t X1, Y1, X2, Y2;
  uint16_t Zero;
} FigureRec;
QPW_STATIC_ASSERT(sizeof(FigureRec) == 12, "FigureRec size");

/* Head of a VoWedgeText object; the characters follow without a NUL. */
typedef struct WedgeTextRec {
  int16_t X1, Y1, X2, Y2;
  int16_t MidAngle;
  uint16_t Reserved;
  uint16_t Align;
  uint16_t Count;
} WedgeTextRec;
QPW_STATIC_ASSERT(sizeof(WedgeTextRec) == 16, "WedgeTextRec size");

/* Object codes for SoVectorObject */
#define VoEllipse 0x0303u
#define VoLine 0x0305u
#define VoPolyBegin 0x0307u
#define VoPolyEnd 0x0308u
#define VoRectangle 0x0309u
#define VoFigureBegin 0x030Au
#define VoFigureEnd 0x030Bu
#define VoFigureDraw 0x030Du
#define VoText 0x0312u
#define VoPolyPoints 0x0313u
#define VoFigureArc 0x0314u
#define VoWedge 0x0316u
#define VoFigureArcTo 0x0320u
#define VoWedgeText 0x0321u

/* Attribute codes for SoVectorAttr */
#define VaFont 0x0100u
#define VaPen 0x0101u
#define VaBrush 0x0102u
#define VaHatchMode 0x0107u

/* ---- Output routines ------------------------------------------------------
 * Installed with VwSetSoRtn(index, (VwRoutine)fn, proc).  Every one returns
 * a 16-bit word (only SoBreak's is used) and takes the two host user words
 * after the parameters listed.
 */
#define SO_BREAK 13
#define SO_CELLDATA 14
#define SO_CELLTEXT 15
#define SO_CELLTEXTMORE 16
#define SO_COLUMNSBEGIN 20
#define SO_COLUMN 22
#define SO_COLUMNSEND 24
#define SO_SECTIONTYPE 26
#define SO_SECTIONNAME 27
#define SO_DATEBASE 28
#define SO_QUERY 32
#define SO_PALETTEBEGIN 37
#define SO_PALETTEENTRY 38
#define SO_PALETTEEND 39
#define SO_VECTORHEADER 51
#define SO_VECTOROBJECT 52
#define SO_VECTORATTR 53
#define SO_ROUTINE_COUNT 64

typedef uint16_t (*SoBreakFn)(uint16_t code, uint16_t zero, uint32_t u1, uint32_t u2);
typedef uint16_t (*SoCellDataFn)(const CellRec *cell, uint32_t u1, uint32_t u2);
typedef uint16_t (*SoCellTextFn)(const TextCellRec *rec, uint16_t count, const char *text,
                                 uint16_t more, uint32_t u1, uint32_t u2);
typedef uint16_t (*SoCellTextMoreFn)(uint16_t count, const char *text, uint16_t more,
                                     uint32_t u1, uint32_t u2);
typedef uint16_t (*SoColumnsBeginFn)(uint32_t u1, uint32_t u2);
typedef uint16_t (*SoColumnFn)(const ColumnRec *col, uint32_t u1, uint32_t u2);
typedef uint16_t (*SoColumnsEndFn)(uint32_t u1, uint32_t u2);
typedef uint16_t (*SoSectionTypeFn)(uint16_t kind, uint32_t u1, uint32_t u2);
typedef uint16_t (*SoSectionNameFn)(const char *name, uint32_t u1, uint32_t u2);
typedef uint16_t (*SoDateBaseFn)(uint32_t day, uint16_t flags, uint32_t u1, uint32_t u2);
typedef uint16_t (*SoQueryFn)(uint16_t code, uint32_t *answer, uint32_t u1, uint32_t u2);
typedef uint16_t (*SoPaletteBeginFn)(uint32_t u1, uint32_t u2);
typedef uint16_t (*SoPaletteEntryFn)(uint32_t red, uint32_t green, uint32_t blue, uint32_t u1,
                                     uint32_t u2);
typedef uint16_t (*SoPaletteEndFn)(uint32_t u1, uint32_t u2);
typedef uint16_t (*SoVectorHeaderFn)(const VectorHeader *header, uint32_t u1, uint32_t u2);
typedef uint16_t (*SoVectorObjectFn)(uint16_t code, uint32_t size, const void *data,
                                     uint32_t u1, uint32_t u2);
typedef uint16_t (*SoVectorAttrFn)(uint16_t code, uint32_t size, const void *data,
                                   uint32_t u1, uint32_t u2);

/* ---- Entry points --------------------------------------------------------- */

QPW_EXPORT void VwGetRtns(VwRoutine *table, uint16_t level); /* 19 slots */
QPW_EXPORT uint16_t VwGetInfo(void *answer, uint16_t id);
QPW_EXPORT VwProc *VwAllocProc(void);
QPW_EXPORT void VwFreeProc(VwProc *proc);
QPW_EXPORT void VwLocalUp(HostFile *file, StreamBuffer **stream, VwProc *proc);
QPW_EXPORT void VwLocalDown(StreamBuffer *stream, HostFile **file);
QPW_EXPORT void VwSetSoRtn(int16_t index, VwRoutine routine, VwProc *proc);
QPW_EXPORT void VwSetUser(uint32_t user1, uint32_t user2, VwProc *proc);
QPW_EXPORT void VwGetData(void *dst32, VwProc *proc);
QPW_EXPORT void VwSetData(const void *src32, VwProc *proc);
QPW_EXPORT void VwGetSectionData(void *dst2864, VwProc *proc);
QPW_EXPORT void VwSetSectionData(const void *src2864, VwProc *proc);
QPW_EXPORT uint16_t VwStreamOpen(StreamBuffer *s, uint16_t fileTypeId, void *reserved,
                                 void *fileInfo, VwProc *proc);
QPW_EXPORT uint16_t VwStreamSection(StreamBuffer *s, VwProc *proc);
QPW_EXPORT uint16_t VwStreamRead(StreamBuffer *s, VwProc *proc);
QPW_EXPORT uint16_t VwStreamTell(StreamBuffer *s, VwProc *proc);
QPW_EXPORT uint16_t VwStreamSeek(StreamBuffer *s, VwProc *proc);
QPW_EXPORT void VwStreamClose(StreamBuffer *s, VwProc *proc);
QPW_EXPORT uint16_t VwStreamReadRecord(StreamBuffer *s, VwProc *proc); /* does nothing, returns 0 */
QPW_EXPORT uint16_t VwDoSpecial(StreamBuffer *s, VwProc *proc);        /* does nothing, returns 0 */

/* Entry-table slot types, for hosts that call through VwGetRtns. */
typedef void (*VwGetRtnsFn)(VwRoutine *table, uint16_t level);
typedef uint16_t (*VwGetInfoFn)(void *answer, uint16_t id);
typedef VwProc *(*VwAllocProcFn)(void);
typedef void (*VwFreeProcFn)(VwProc *proc);
typedef void (*VwLocalUpFn)(HostFile *file, StreamBuffer **stream, VwProc *proc);
typedef void (*VwLocalDownFn)(StreamBuffer *stream, HostFile **file);
typedef void (*VwSetSoRtnFn)(int16_t index, VwRoutine routine, VwProc *proc);
typedef void (*VwSetUserFn)(uint32_t user1, uint32_t user2, VwProc *proc);
typedef void (*VwGetDataFn)(void *dst, VwProc *proc);
typedef void (*VwSetDataFn)(const void *src, VwProc *proc);
typedef uint16_t (*VwStreamOpenFn)(StreamBuffer *s, uint16_t fileTypeId, void *reserved,
                                   void *fileInfo, VwProc *proc);
typedef uint16_t (*VwStreamFn)(StreamBuffer *s, VwProc *proc);
typedef void (*VwStreamCloseFn)(StreamBuffer *s, VwProc *proc);

#ifdef __cplusplus
}
#endif

#endif /* QPWFILTER_FILTER_H */
