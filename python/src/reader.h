// The reading side of the Python package, free of Python: one open notebook
// (its document, what a first pass learnt about its sheets and charts),
// cell values as rows and frames hand them out, and the stream that reads a
// sheet in a thread of its own while its rows are taken, chunk by chunk,
// through a bounded queue.  The bindings (module.cpp) turn all of it into
// Python objects and release the GIL around every call into this file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qpwhost/chart.h"
#include "qpwhost/host.h"

namespace qpwpy {

// A failure the host library reported: its status and its one-line message.
struct HostFailure {
  qpwhost::Status status = qpwhost::Status::Ok;
  std::string message;
  std::string file;  // the notebook's path, or the name of one in memory
};

// The notebook was closed before or while it was read.
struct Closed {};

// Where a notebook comes from.  Bytes in memory are read in place: whoever
// hands them over keeps them alive and unchanged while the notebook is open.
struct Source {
  std::string path;  // the file, or the name a notebook in memory goes by
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool memory = false;
  qpwhost::OpenOptions options;
};

// A cell's value as rows and frames hand it out.  Dates and times (only
// when asked for) are the host's moment of the cell (MomentOf), the one its
// ISO 8601 raw text is written from, so they agree with what qpwview writes.
struct Value {
  enum Kind : uint8_t { Empty, Integer, Number, Text, Date, DateTime, Time };
  double number = 0;           // Integer (exactly) and Number
  uint32_t text = 0, size = 0;  // Text: the bytes [text, text + size) of an arena
  int16_t year = 0;
  Kind kind = Empty;
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct Mode {
  bool display = false;  // every non-empty cell as the text the notebook shows
  bool dates = false;    // cells with a date or time format as dates and times
};

// Fills `v` from a cell; a text goes to the end of `arena`.
void MakeValue(const qpwhost::Cell& cell, uint32_t dateBase, Mode mode, std::string& arena, Value& v);

// A cell with everything a detailed listing shows (Sheet.cells()).
struct DetailedCell {
  uint32_t row = 0;     // 0-based
  uint32_t column = 0;  // 0-based
  qpwhost::Cell cell;   // raw and display texts filled in
  Value value;          // its text, if any, in the chunk's arena
};

// Rows or cells as the stream hands them over, some thousands of cells at a time.
struct Chunk {
  uint32_t width = 0;           // values per row
  std::vector<uint32_t> rows;   // 0-based row numbers
  std::vector<Value> values;    // rows.size() * width, row after row
  std::vector<DetailedCell> cells;  // the detailed listing instead of values
  std::string arena;
  size_t CellCount() const { return values.size() + cells.size(); }
};

// The letters of a 0-based column: A .. Z, AA .. IV, ...
std::string ColumnLetters(uint32_t index);

class RowStream;

// One open notebook: the document, and the sheets and charts a first pass
// over every section found.  Reading a sheet borrows the document; when it
// is already lent (a stream still running, another thread reading) the
// borrower gets a document of its own, opened afresh from the same source.
class Notebook {
 public:
  // Opens and reads every section once (no cell texts made); throws
  // HostFailure for a notebook the host refuses or cannot read through.
  static std::shared_ptr<Notebook> Open(const Source& source);
  ~Notebook();

  const Source& source() const { return source_; }
  uint16_t fileType() const { return fileType_; }
  const std::string& modulePath() const { return modulePath_; }
  // Opened with salvage: Ok while nothing was lost, else the error a
  // refusal would have raised (the Document's Salvaged()).
  const qpwhost::Error& salvaged() const { return salvaged_; }
  const std::vector<qpwhost::SheetInfo>& sheets() const { return sheets_; }
  const std::vector<qpwhost::ChartDrawing>& charts() const { return charts_; }

  class Lease {
   public:
    qpwhost::Document& doc() { return own_.IsOpen() ? own_ : *shared_; }

   private:
    friend class Notebook;
    std::unique_lock<std::mutex> lock_;
    qpwhost::Document* shared_ = nullptr;
    qpwhost::Document own_;
  };
  // Throws Closed after Close, HostFailure when a fresh document cannot be opened.
  Lease Borrow();

  // Stops every stream of this notebook and closes the document; waits for
  // any reader that holds it.  Idempotent.
  void Close();
  bool closed() const;

  void Attach(RowStream*);
  void Detach(RowStream*);

 private:
  Notebook() = default;
  Source source_;
  uint16_t fileType_ = 0;
  std::string modulePath_;
  qpwhost::Error salvaged_;
  std::vector<qpwhost::SheetInfo> sheets_;
  std::vector<qpwhost::ChartDrawing> charts_;

  mutable std::mutex docLock_;  // held by whoever reads with doc_
  qpwhost::Document doc_;
  mutable std::mutex stateLock_;  // guards closed_ and streams_
  bool closed_ = false;
  std::set<RowStream*> streams_;
};

// Reads one sheet in a worker thread, started by the first Next.  The
// worker hands over chunks of rows through a queue of at most kQueueChunks
// chunks and waits while it is full, so a sheet of any size is held a few
// chunks at a time.  Closing the stream (or its notebook) stops the worker
// at its next row: the visitor throws, the host stops the module and hands
// the exception back.
class RowStream {
 public:
  static constexpr size_t kChunkCells = 8192;
  static constexpr size_t kQueueChunks = 4;

  // `detailed`: non-empty cells with their formats instead of rows of values.
  RowStream(std::shared_ptr<Notebook> notebook, int sheet, Mode mode, bool detailed);
  ~RowStream();
  RowStream(const RowStream&) = delete;
  RowStream& operator=(const RowStream&) = delete;

  // The next chunk, waiting at most `waitMs` milliseconds for it: null with
  // `timedOut` set when none came in time, null at the end.  Throws what
  // the reading ended with (HostFailure, Closed, bad_alloc) once the chunks
  // before it are taken.
  std::unique_ptr<Chunk> Next(int waitMs, bool& timedOut);
  // Stops the worker and waits for it; later Next calls end the stream.
  void Stop();
  // Called by Notebook::Close: the stream ends with Closed.
  void CloseFromNotebook();

  // The most cells ever queued or being filled at once (what the bound holds).
  size_t highWater() const;

 private:
  class Feeder;
  void Run();
  void Join();

  std::shared_ptr<Notebook> notebook_;
  const int sheet_;
  const Mode mode_;
  const bool detailed_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Chunk>> queue_;
  size_t filling_ = 0;  // cells in the chunk the worker is filling
  size_t queuedCells_ = 0;
  size_t highWater_ = 0;
  bool started_ = false, finished_ = false, stopping_ = false, closedByNotebook_ = false;
  std::exception_ptr failure_;
  std::thread worker_;
};

// A whole sheet by columns, for a DataFrame.
struct FrameColumn {
  std::vector<Value> values;
  std::string arena;
  bool allIntegers = true;  // every cell an integer (an empty cell is not)
  bool allNumbers = true;   // every cell empty, an integer or a number
  bool anyValue = false;    // some cell not empty
};

struct Frame {
  std::vector<std::string> letters;
  std::vector<uint32_t> rows;  // 0-based row numbers
  std::vector<FrameColumn> columns;
};

// Reads sheet `sheet` whole in the calling thread; throws like Notebook::Borrow
// and HostFailure when the visit fails: a frame is all of the sheet or nothing.
Frame ReadFrame(Notebook& notebook, int sheet, Mode mode);

// The values of chart `chart`'s series as its drawing reads them: one
// vector per series, point k from the series' cell k (ChartSeries::CellOf)
// on the chart's data sheet; NaN for a cell that holds no number (empty,
// or a label), and for every point of a series the drawing does not read
// (its range on another sheet).  Throws like ReadFrame.
std::vector<std::vector<double>> ReadChartValues(Notebook& notebook, int chart);

}  // namespace qpwpy
