// librsvg draws the SVG onto a cairo image surface; cairo reads and writes
// the PNG.  The surface is premultiplied ARGB; Raster holds plain colours.
#include "raster.h"

#include "lazy_libs.h"
#include "memory.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

namespace qpwview {

namespace {

// Turns SVG text into plain pixels, and pixels into PNG bytes and back. RenderSvg and DecodePng
// both fill a cairo surface that FromSurface copies out, undoing the premultiplied alpha;
// EncodePng goes the other way and lets cairo write through AppendBytes. These three load the
// raster library before their first cairo or librsvg call. Failures come back as false with a
// reason, except that a cairo out-of-memory status in rendering or encoding is thrown as
// OutOfMemory.
void FromSurface(cairo_surface_t* s, Raster& out) {
  cairo_surface_flush(s);
  out.width = cairo_image_surface_get_width(s);
  out.height = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      uint32_t p;
      // Rows lie stride bytes apart, which may be more than 4 * width. Copying the pixel as a
      // native word puts alpha in the top byte on either byte order.
      std::memcpy(&p, data + static_cast<size_t>(y) * stride + 4 * static_cast<size_t>(x), 4);
      const uint32_t a = p >> 24;
      // Alpha 0 would divide by zero, and 255 leaves the colours as they are. Otherwise each
      // channel is scaled back with rounding: 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128.
      // The cap keeps a channel larger than its alpha from spilling into its neighbour.
      if (a != 0 && a != 255) {
        auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
        p = a << 24 | un(p >> 16 & 0xFF) << 16 | un(p >> 8 & 0xFF) << 8 | un(p & 0xFF);
      }
      out.pixels[static_cast<size_t>(y) * out.width + x] = p;
    }
  }
}

// Called by cairo once per piece of the PNG; closure is the string that EncodePng passes.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct ReadState {
  const std::string* bytes;
  size_t at;
};

// Delivers exactly the length asked for or fails, so a PNG cut short ends in a read error. The
// subtraction cannot wrap, because at never passes the size.
cairo_status_t TakeBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<ReadState*>(closure);
  if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes->data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Fontconfig keeps the font patterns it hands to the text layout for the
// life of the process, out of reach at exit; builds with the leak checker
// would report them as ours.  The checker asks for these hooks when
// present; it applies the suppression quietly, so that a command's error
// output stays its own.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {
std::atomic<uint64_t> gRenders{0};
}  // namespace

uint64_t SvgRendersSoFar() { return gRenders.load(); }

bool RenderSvg(const std::string& svg, int width, Raster& out, std::string& why) {
  // Counted on entry, so a call that is refused further down counts too.
  ++gRenders;
  if (!lazy::LoadRasterLibrary(why)) return false;
  // 32767 is the longest side cairo allows an image surface; the lower bound also keeps the
  // divisions by width below from dividing by zero.
  if (width < 1 || width > 32767) {
    why = "a picture width of " + std::to_string(width) + " pixels";
    return false;
  }
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (handle == nullptr) {
    why = error != nullptr ? error->message : "librsvg refused the SVG";
    g_clear_error(&error);
    return false;
  }
  gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
  RsvgLength w{}, h{};
  RsvgRectangle viewBox{};
  rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
  // As a chart's SVG gives its height: at most two widths and 80 million
  // pixels (qpwhost::ChartPictureHeight).
  double ratio = hasViewBox && viewBox.width > 0 ? viewBox.height / viewBox.width : 0.75;
  ratio = std::clamp(ratio, 1.0 / width, 2.0);
  // Width 800 at ratio 0.75 gives 600. Width 8000 at ratio 2 would give 16000, but 80e6 / 8000
  // holds it to 10000.
  const int height = std::max(1, static_cast<int>(std::min<double>(std::lround(width * ratio), std::floor(80e6 / width))));

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    const cairo_status_t st = cairo_surface_status(surface);
    why = std::string("no picture of that size: ") + cairo_status_to_string(st);
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    // Thrown only after the surface and the handle are released, since no destructor frees them.
    if (st == CAIRO_STATUS_NO_MEMORY) throw OutOfMemory(why);
    return false;
  }
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
  const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error) &&
                     cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  // Read while cr still exists; the throw waits until everything is released. With this status
  // drawn is false, so why is already set by then.
  const bool noMemory = cairo_status(cr) == CAIRO_STATUS_NO_MEMORY;
  // The message must be copied before g_clear_error frees it.
  if (!drawn) why = error != nullptr ? error->message : "librsvg could not draw the SVG";
  g_clear_error(&error);
  cairo_destroy(cr);
  if (drawn) FromSurface(surface, out);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  if (noMemory) throw OutOfMemory("drawing the picture: " + why);
  return drawn;
}

bool EncodePng(const Raster& r, std::string& png, std::string& why) {
  if (!lazy::LoadRasterLibrary(why)) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.width, r.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    const cairo_status_t st = cairo_surface_status(surface);
    why = cairo_status_to_string(st);
    cairo_surface_destroy(surface);
    if (st == CAIRO_STATUS_NO_MEMORY) throw OutOfMemory("a picture of " + std::to_string(r.width) + " x " + std::to_string(r.height) + " pixels: " + why);
    return false;
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      // r.pixels must hold width * height entries; the index is not checked here.
      uint32_t p = r.pixels[static_cast<size_t>(y) * r.width + x];
      const uint32_t a = p >> 24;
      // The reverse of FromSurface, rounded to nearest: channel 200 at alpha 128 is stored as (200
      // * 128 + 127) / 255 = 100. Alpha 0 turns the whole pixel to zero, so its colour does not
      // survive a round trip.
      if (a != 255) {
        auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
        p = a << 24 | pre(p >> 16 & 0xFF) << 16 | pre(p >> 8 & 0xFF) << 8 | pre(p & 0xFF);
      }
      std::memcpy(data + static_cast<size_t>(y) * stride + 4 * static_cast<size_t>(x), &p, 4);
    }
  }
  // Cairo must be told that the pixels were changed directly, not through its drawing calls.
  cairo_surface_mark_dirty(surface);
  png.clear();
  const cairo_status_t st = cairo_surface_write_to_png_stream(surface, AppendBytes, &png);
  cairo_surface_destroy(surface);
  if (st != CAIRO_STATUS_SUCCESS) {
    why = cairo_status_to_string(st);
    if (st == CAIRO_STATUS_NO_MEMORY) throw OutOfMemory("encoding the PNG: " + why);
    return false;
  }
  return true;
}

bool DecodePng(const std::string& png, Raster& out, std::string& why) {
  if (!lazy::LoadRasterLibrary(why)) return false;
  ReadState state{&png, 0};
  // Cairo returns a surface object even on failure, with the error as its status, so it is
  // destroyed on every path.
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(TakeBytes, &state);
  const cairo_status_t st = cairo_surface_status(surface);
  if (st != CAIRO_STATUS_SUCCESS) {
    why = cairo_status_to_string(st);
    cairo_surface_destroy(surface);
    return false;
  }
  // FromSurface reads four bytes per pixel with eight bits per channel, which holds for these two
  // formats only.
  if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 &&
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24) {
    why = "unexpected PNG pixel format";
    cairo_surface_destroy(surface);
    return false;
  }
  // RGB24 leaves the top byte without meaning, so such pixels are given full alpha after the copy,
  // as Raster expects.
  const bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
  FromSurface(surface, out);
  if (opaque)
    for (uint32_t& p : out.pixels) p |= 0xFF000000u;
  cairo_surface_destroy(surface);
  return true;
}

}  // namespace qpwview
