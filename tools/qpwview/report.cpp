// The worker's report: each record's fields listed once, in a function
// that both writes them (Put) and reads them back (Get).
#include "report.h"

#include <nlohmann/json.hpp>
#include <sstream>

namespace qpwview {

namespace {

using Json = nlohmann::ordered_json;

struct Put {
  Json& j;
  template <typename T>
  void operator()(const char* key, const T& value) {
    j[key] = value;
  }
};

// A field that is missing keeps its value; one of another type throws.
struct Get {
  const Json& j;
  template <typename T>
  void operator()(const char* key, T& value) {
    if (const auto it = j.find(key); it != j.end()) it->get_to(value);
  }
};

// Each record's fields (`R` is const for Put).
template <typename Io, typename R>
void SourceFields(Io& io, R& s) {
  io("size", s.size);
  io("sha256", s.sha256);
  io("fileType", s.fileType);
}

template <typename Io, typename R>
void EndFields(Io& io, R& e) {
  io("failure", e.outcome.failure);
  io("status", e.outcome.status);
  io("message", e.outcome.message);
  io("salvaged", e.outcome.salvaged);
  io("skipped", e.skipped);
  io("files", e.files);
  io("sheets", e.sheets);
  io("charts", e.charts);
  io("losses", e.losses);
  io("reached", e.reached);
}

// Every string of a value, keys aside, changed by `change`.
template <typename Change>
void EachString(Json& j, Change change) {
  if (j.is_string()) {
    std::string& s = j.get_ref<std::string&>();
    s = change(s);
  } else if (j.is_structured()) {
    for (Json& item : j) EachString(item, change);
  }
}

std::string Escape(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F || b == '%') out.append(1, '%').append(1, kHex[b >> 4]).append(1, kHex[b & 0xF]);
    else out += c;
  }
  return out;
}

int HexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
    if (low < 0) {
      out += text[i];
      continue;
    }
    out += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return out;
}

std::string Line(const char* kind, Json value) {
  Json line = Json::object();
  line[kind] = std::move(value);
  EachString(line, Escape);
  std::string text = line.dump();
  return text += '\n';
}

}  // namespace

std::string PartLine(const std::string& path) { return Line("part", path); }

std::string SourceLine(const SourceRead& s) {
  Json j = Json::object();
  Put put{j};
  SourceFields(put, s);
  return Line("source", std::move(j));
}

std::string EndLine(const WorkerEnd& e) {
  Json j = Json::object();
  Put put{j};
  EndFields(put, e);
  return Line("end", std::move(j));
}

WorkerReport ParseReport(const std::string& text) {
  WorkerReport r;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (in.eof()) break;  // a line cut off by the worker's end
    Json j = Json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    EachString(j, Unescape);
    try {
      if (const auto it = j.find("part"); it != j.end()) {
        r.parts.push_back(it->get<std::string>());
      } else if (const auto source = j.find("source"); source != j.end() && source->is_object()) {
        SourceRead s;
        Get get{*source};
        SourceFields(get, s);
        r.source = std::move(s);
      } else if (const auto end = j.find("end"); end != j.end() && end->is_object()) {
        WorkerEnd e;
        Get get{*end};
        EndFields(get, e);
        r.end = std::move(e);
      }
    } catch (const Json::exception&) {
      // a field of another type: not a line of ours
    }
  }
  return r;
}

}  // namespace qpwview
