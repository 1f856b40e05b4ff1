// The picture and workbook libraries (librsvg with cairo, glib and their
// forty-odd dependencies; libxlsxwriter) are loaded when a PNG or XLSX
// output first needs them, not at every program start: a CSV, JSON or
// HTML conversion then starts without linking them, some 6 ms of each run.
// The code that calls them is written as if they were linked: after this
// header each of their functions it uses names an entry of a table that
// the first successful Load*Library fills.
#pragma once

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <xlsxwriter.h>

#include <string>

// Each list is a macro that takes the name of another macro and applies it to every function name,
// so one list can declare the table here and serve the loader as well. A function that is to be
// called through the table needs two edits: its name in the list and a redirecting #define at the
// end of this header. With only the #define, a use fails to compile because the table has no such
// member; with only the list entry, calls still name the linked function.
#define QPW_RASTER_FUNCTIONS(X)                                                                            \
  X(cairo_create)                                                                                          \
  X(cairo_destroy) X(cairo_image_surface_create) X(cairo_image_surface_create_from_png_stream)             \
  X(cairo_image_surface_get_data) X(cairo_image_surface_get_format) X(cairo_image_surface_get_height)      \
  X(cairo_image_surface_get_stride) X(cairo_image_surface_get_width) X(cairo_status)                       \
  X(cairo_status_to_string) X(cairo_surface_destroy) X(cairo_surface_flush) X(cairo_surface_mark_dirty)    \
  X(cairo_surface_status) X(cairo_surface_write_to_png_stream) X(g_clear_error) X(g_object_unref)          \
  X(rsvg_handle_get_intrinsic_dimensions) X(rsvg_handle_new_from_data) X(rsvg_handle_render_document)

// The same scheme for the workbook functions. The two lists stay apart because each library has
// its own table and its own Load function, so a run that needs only one need not load the other.
#define QPW_XLSX_FUNCTIONS(X)                                                                              \
  X(format_set_align)                                                                                      \
  X(format_set_bold) X(format_set_font_strikeout) X(format_set_italic) X(format_set_num_format)            \
  X(format_set_underline) X(lxw_strerror) X(lxw_workbook_free) X(workbook_add_format)                      \
  X(workbook_add_worksheet) X(workbook_close) X(workbook_new_opt) X(workbook_set_properties)                \
  X(workbook_set_custom_property_string)                                                                   \
  X(worksheet_insert_image_buffer_opt) X(worksheet_set_column) X(worksheet_write_comment)                  \
  X(worksheet_write_number) X(worksheet_write_string) X(worksheet_hide)                                   \
  X(workbook_add_chart) X(workbook_add_chartsheet) X(chartsheet_set_chart) X(chart_add_series)             \
  X(chart_series_set_name) X(chart_series_set_line) X(chart_series_set_fill) X(chart_series_set_pattern)   \
  X(chart_series_set_marker_type) X(chart_series_set_marker_line) X(chart_series_set_marker_fill)          \
  X(chart_series_set_marker_pattern) X(chart_series_set_points) X(chart_series_set_labels_options)         \
  X(chart_series_set_labels_percentage) X(chart_axis_set_name) X(chart_axis_set_min) X(chart_axis_set_max) \
  X(chart_axis_set_major_unit) X(chart_title_set_name) X(chart_legend_set_position) X(chart_axis_set_reverse)

namespace qpwview::lazy {

// X(cairo_status) becomes `decltype(&::cairo_status) cairo_status = nullptr;`. The type is taken
// from the library's own header, so a call through the table is checked against the real
// prototype. The leading :: is needed because the member bears the same name as the global
// function. The entry is null until the loader fills it, and a call before that goes through a
// null pointer.
#define QPW_LAZY_ENTRY(f) decltype(&::f) f = nullptr;
// These structs must stand above the redirecting #defines. Below them, each name given to X would
// first expand to its gRaster or gXlsx form, and the member declarations would no longer parse.
struct RasterFunctions {
  QPW_RASTER_FUNCTIONS(QPW_LAZY_ENTRY)
};
struct XlsxFunctions {
  QPW_XLSX_FUNCTIONS(QPW_LAZY_ENTRY)
};
#undef QPW_LAZY_ENTRY

// The tables; filled by the first Load*Library that succeeds, and never
// changed after.  Callers load before they call.
extern RasterFunctions gRaster;
// These are only declarations; one source file has to define each table. The tables are plain
// globals without a lock of their own.
extern XlsxFunctions gXlsx;

// True when the library and every function named above were found (at
// once or earlier); false with a one-line reason otherwise.  A library
// that cannot be mapped for want of memory throws OutOfMemory (memory.h).
bool LoadRasterLibrary(std::string& why);
// Call it before the first workbook function and go on only when it returns true. It says nothing
// of gRaster, which LoadRasterLibrary fills.
bool LoadXlsxLibrary(std::string& why);

}  // namespace qpwview::lazy

// From here on a call such as cairo_create(s) goes through the table
// (except in the loader, which fills it).
#ifndef QPW_LAZY_LOADER
#define cairo_create qpwview::lazy::gRaster.cairo_create
// The macros take no parameters, so the bare name is replaced too: `cairo_destroy` handed over as
// a callback or deleter yields the function pointer held in the table at that moment. Written as
// `&cairo_destroy` it yields the address of the table entry instead, which has another type. The
// name inside its own expansion is not expanded again, which is how the member keeps its plain
// name.
#define cairo_destroy qpwview::lazy::gRaster.cairo_destroy
#define cairo_image_surface_create qpwview::lazy::gRaster.cairo_image_surface_create
#define cairo_image_surface_create_from_png_stream qpwview::lazy::gRaster.cairo_image_surface_create_from_png_stream
// The library headers must be included before these lines, as this header does. A header first
// read after them would have its own declarations rewritten into table accesses and fail to
// compile.
#define cairo_image_surface_get_data qpwview::lazy::gRaster.cairo_image_surface_get_data
#define cairo_image_surface_get_format qpwview::lazy::gRaster.cairo_image_surface_get_format
#define cairo_image_surface_get_height qpwview::lazy::gRaster.cairo_image_surface_get_height
#define cairo_image_surface_get_stride qpwview::lazy::gRaster.cairo_image_surface_get_stride
#define cairo_image_surface_get_width qpwview::lazy::gRaster.cairo_image_surface_get_width
#define cairo_status qpwview::lazy::gRaster.cairo_status
#define cairo_status_to_string qpwview::lazy::gRaster.cairo_status_to_string
#define cairo_surface_destroy qpwview::lazy::gRaster.cairo_surface_destroy
#define cairo_surface_flush qpwview::lazy::gRaster.cairo_surface_flush
#define cairo_surface_mark_dirty qpwview::lazy::gRaster.cairo_surface_mark_dirty
// cairo reports a failed creation through the status of the object it returns, not through a null
// pointer, so the status functions belong in the table beside the creating ones.
#define cairo_surface_status qpwview::lazy::gRaster.cairo_surface_status
#define cairo_surface_write_to_png_stream qpwview::lazy::gRaster.cairo_surface_write_to_png_stream
#define g_clear_error qpwview::lazy::gRaster.g_clear_error
// A glib macro that names g_object_unref in its body also goes through the table when it is used
// after this line, since the name is replaced during expansion.
#define g_object_unref qpwview::lazy::gRaster.g_object_unref
#define rsvg_handle_get_intrinsic_dimensions qpwview::lazy::gRaster.rsvg_handle_get_intrinsic_dimensions
#define rsvg_handle_new_from_data qpwview::lazy::gRaster.rsvg_handle_new_from_data
#define rsvg_handle_render_document qpwview::lazy::gRaster.rsvg_handle_render_document
// From here the names lead to gXlsx. A function redirected to the wrong table is caught by the
// compiler, as the other struct has no member of that name.
#define format_set_align qpwview::lazy::gXlsx.format_set_align
#define format_set_bold qpwview::lazy::gXlsx.format_set_bold
#define format_set_font_strikeout qpwview::lazy::gXlsx.format_set_font_strikeout
#define format_set_italic qpwview::lazy::gXlsx.format_set_italic
#define format_set_num_format qpwview::lazy::gXlsx.format_set_num_format
#define format_set_underline qpwview::lazy::gXlsx.format_set_underline
#define lxw_strerror qpwview::lazy::gXlsx.lxw_strerror
// workbook_close writes the file and frees the workbook as well; this one frees a workbook without
// writing it. Only one of the two may be called on a given workbook.
#define lxw_workbook_free qpwview::lazy::gXlsx.lxw_workbook_free
#define workbook_add_format qpwview::lazy::gXlsx.workbook_add_format
#define workbook_add_worksheet qpwview::lazy::gXlsx.workbook_add_worksheet
#define workbook_close qpwview::lazy::gXlsx.workbook_close
#define workbook_new_opt qpwview::lazy::gXlsx.workbook_new_opt
#define workbook_set_properties qpwview::lazy::gXlsx.workbook_set_properties
#define workbook_set_custom_property_string qpwview::lazy::gXlsx.workbook_set_custom_property_string
#define worksheet_insert_image_buffer_opt qpwview::lazy::gXlsx.worksheet_insert_image_buffer_opt
#define worksheet_set_column qpwview::lazy::gXlsx.worksheet_set_column
#define worksheet_write_comment qpwview::lazy::gXlsx.worksheet_write_comment
#define worksheet_write_number qpwview::lazy::gXlsx.worksheet_write_number
#define worksheet_write_string qpwview::lazy::gXlsx.worksheet_write_string
#define worksheet_hide qpwview::lazy::gXlsx.worksheet_hide
#define workbook_add_chart qpwview::lazy::gXlsx.workbook_add_chart
#define workbook_add_chartsheet qpwview::lazy::gXlsx.workbook_add_chartsheet
#define chartsheet_set_chart qpwview::lazy::gXlsx.chartsheet_set_chart
#define chart_add_series qpwview::lazy::gXlsx.chart_add_series
#define chart_series_set_name qpwview::lazy::gXlsx.chart_series_set_name
#define chart_series_set_line qpwview::lazy::gXlsx.chart_series_set_line
#define chart_series_set_fill qpwview::lazy::gXlsx.chart_series_set_fill
#define chart_series_set_pattern qpwview::lazy::gXlsx.chart_series_set_pattern
#define chart_series_set_marker_type qpwview::lazy::gXlsx.chart_series_set_marker_type
#define chart_series_set_marker_line qpwview::lazy::gXlsx.chart_series_set_marker_line
#define chart_series_set_marker_fill qpwview::lazy::gXlsx.chart_series_set_marker_fill
#define chart_series_set_marker_pattern qpwview::lazy::gXlsx.chart_series_set_marker_pattern
#define chart_series_set_points qpwview::lazy::gXlsx.chart_series_set_points
#define chart_series_set_labels_options qpwview::lazy::gXlsx.chart_series_set_labels_options
#define chart_series_set_labels_percentage qpwview::lazy::gXlsx.chart_series_set_labels_percentage
#define chart_axis_set_name qpwview::lazy::gXlsx.chart_axis_set_name
#define chart_axis_set_min qpwview::lazy::gXlsx.chart_axis_set_min
#define chart_axis_set_max qpwview::lazy::gXlsx.chart_axis_set_max
#define chart_axis_set_major_unit qpwview::lazy::gXlsx.chart_axis_set_major_unit
#define chart_title_set_name qpwview::lazy::gXlsx.chart_title_set_name
#define chart_legend_set_position qpwview::lazy::gXlsx.chart_legend_set_position
#define chart_axis_set_reverse qpwview::lazy::gXlsx.chart_axis_set_reverse
#endif
