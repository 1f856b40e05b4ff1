#define QPW_LAZY_LOADER
#include "lazy_libs.h"

#include <dlfcn.h>

#include "memory.h"

#include <initializer_list>
#include <type_traits>
#include <mutex>

namespace qpwview::lazy {

RasterFunctions gRaster;
XlsxFunctions gXlsx;

namespace {

// Opens the libraries named (their file names are set when qpwview is
// built) and finds each function of `table` in one of them.  On any
// failure the table stays empty and the libraries open; a library that
// could not be mapped for want of memory throws OutOfMemory.
template <typename Table>
bool Load(Table& table, std::initializer_list<const char*> files, std::string& why) {
  void* handles[8] = {};
  size_t count = 0;
  for (const char* file : files) {
    void* h = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
      const char* e = dlerror();
      why = std::string("cannot load ") + file + ": " + (e != nullptr ? e : "dlopen failed");
      if (LoaderLackedMemory(why)) throw OutOfMemory(why);
      return false;
    }
    if (count < 8) handles[count++] = h;
  }
  auto find = [&](const char* name) -> void* {
    for (size_t i = 0; i < count; ++i)
      if (void* p = dlsym(handles[i], name)) return p;
    why = std::string("no function ") + name + " in the libraries loaded";
    return nullptr;
  };
  Table found;
  bool ok = true;
#define QPW_LAZY_FIND(f)                                               \
  if (ok) {                                                            \
    void* p = find(#f);                                                \
    if (p == nullptr) ok = false;                                      \
    else found.f = reinterpret_cast<decltype(found.f)>(p);             \
  }
  if constexpr (std::is_same_v<Table, RasterFunctions>) {
    QPW_RASTER_FUNCTIONS(QPW_LAZY_FIND)
  } else {
    QPW_XLSX_FUNCTIONS(QPW_LAZY_FIND)
  }
#undef QPW_LAZY_FIND
  if (ok) table = found;
  return ok;
}

std::mutex gLoadLock;

}  // namespace

bool LoadRasterLibrary(std::string& why) {
  std::lock_guard<std::mutex> lock(gLoadLock);
  if (gRaster.cairo_create != nullptr) return true;
  return Load(gRaster, {QPW_RSVG_FILE, QPW_CAIRO_FILE, QPW_GOBJECT_FILE, QPW_GLIB_FILE}, why);
}

bool LoadXlsxLibrary(std::string& why) {
  std::lock_guard<std::mutex> lock(gLoadLock);
  if (gXlsx.workbook_new_opt != nullptr) return true;
  return Load(gXlsx, {QPW_XLSXWRITER_FILE}, why);
}

}  // namespace qpwview::lazy
