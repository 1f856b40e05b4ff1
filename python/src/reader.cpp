// Notebooks, values, the row stream and frames; see reader.h.
#include "reader.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <new>
#include <utility>

#include "qpwhost/format.h"

namespace qpwpy {

namespace {

using qpwhost::Cell;
using qpwhost::CellType;

// Value records an offset and a length into the arena, not a pointer, so it stays good when the
// arena reallocates. With 5 bytes already there, adding "Q1" gives text 5 and size 2. A Value is
// readable only together with the arena it was made with.
void PutText(const std::string& text, std::string& arena, Value& v) {
  v.kind = Value::Text;
  v.text = static_cast<uint32_t>(arena.size());
  v.size = static_cast<uint32_t>(text.size());
  arena += text;
}

HostFailure FailureOf(const qpwhost::Error& err, const std::string& path) {
  return HostFailure{err.status, err.message, path};
}

HostFailure OutOfMemory(const std::string& path) {
  return HostFailure{qpwhost::Status::OutOfMemory, path + ": " + qpwhost::StatusReason(qpwhost::Status::OutOfMemory),
                     path};
}

qpwhost::Document OpenDocument(const Source& s) {
  qpwhost::Error err;
  qpwhost::Document doc =
      s.memory ? qpwhost::Document::OpenMemory(std::span<const uint8_t>(s.data, s.size), s.path, s.options, err)
               : qpwhost::Document::Open(s.path, s.options, err);
  if (!err.ok()) throw FailureOf(err, s.path);
  return doc;
}

// The first pass: every sheet's header and every chart's drawing.
class Survey final : public qpwhost::Visitor {
 public:
  qpwhost::CellTexts Texts() const override { return {false, false}; }
  void BeginSheet(const qpwhost::SheetInfo& s) override { sheets.push_back(s); }
  void BeginChart(const qpwhost::ChartInfo& c) override { chart_.Begin(c); }
  void Palette(const std::vector<uint32_t>& rgb) override { chart_.Palette(rgb); }
  void VectorHeader(const ::VectorHeader& h) override { chart_.Header(h); }
  void VectorAttr(uint16_t code, const std::vector<uint8_t>& data) override { chart_.Attr(code, data); }
  void VectorObject(uint16_t code, const std::vector<uint8_t>& data) override { chart_.Object(code, data); }
  void ChartDescribed(const qpwhost::ChartInfo& c) override { description_ = c.description; }
  void EndChart() override {
    // Finish has to come before the description is put in, and ChartDescribed has to have run
    // before EndChart. The reset afterwards keeps a chart that gets no description from inheriting
    // the previous chart's.
    charts.push_back(chart_.Finish());
    charts.back().info.description = std::move(description_);  // with the legend texts the drawing took
    description_ = {};
  }

  std::vector<qpwhost::SheetInfo> sheets;
  std::vector<qpwhost::ChartDrawing> charts;

 private:
  qpwhost::ChartBuilder chart_;
  qpwhost::ChartDescription description_;
};

// Thrown by a stream's visitor when the stream is stopped; the host hands
// it back out of VisitSheet once the module has returned.
struct Stopped {};

// A detailed stream asks for both texts whatever the mode, because it hands on the cells
// themselves. Otherwise the display text is requested just when MakeValue will use it.
qpwhost::CellTexts TextsFor(Mode mode, bool detailed) {
  if (detailed) return {true, true};
  return {mode.display, false};
}

}  // namespace

void MakeValue(const Cell& c, uint32_t dateBase, Mode mode, std::string& arena, Value& v) {
  v = Value{};
  if (c.type == CellType::Empty) return;
  // Display mode is settled before the type is looked at, so numbers come out as text too and
  // mode.dates has no effect.
  if (mode.display) return PutText(c.display, arena, v);
  switch (c.type) {
    case CellType::Label: return PutText(c.text, arena, v);
    case CellType::Integer:
      v.kind = Value::Integer;
      v.number = c.integer;
      break;
    case CellType::Number:
      v.kind = Value::Number;
      v.number = c.number;
      break;
    case CellType::Empty: return;
  }
  // Only integers and numbers get this far; labels and empty cells have returned. When MomentOf
  // finds no moment, the value keeps its numeric kind.
  if (!mode.dates) return;
  const qpwhost::CellMoment m = qpwhost::MomentOf(c, dateBase);
  switch (m.kind) {
    case qpwhost::MomentKind::None: return;
    case qpwhost::MomentKind::Date: v.kind = Value::Date; break;
    case qpwhost::MomentKind::DateTime: v.kind = Value::DateTime; break;
    case qpwhost::MomentKind::Time: v.kind = Value::Time; break;
  }
  v.year = m.year;
  v.month = m.month;
  v.day = m.day;
  v.hour = m.hour;
  v.minute = m.minute;
  v.second = m.second;
}

std::string ColumnLetters(uint32_t index) {
  std::string letters;
  // There is no zero digit here, hence the n - 1 in both places. Index 27 starts at n = 28: 27 %
  // 26 gives 'B', n becomes 27 / 26 = 1, which gives 'A', and the result is "AB". Index 25 gives
  // "Z" in one step. The 64-bit n keeps the + 1 from wrapping at the largest index.
  for (uint64_t n = static_cast<uint64_t>(index) + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

// ---- Notebook -------------------------------------------------------------------

std::shared_ptr<Notebook> Notebook::Open(const Source& source) {
  std::shared_ptr<Notebook> nb(new Notebook);
  // Kept because Borrow opens the source again when the shared document is taken.
  nb->source_ = source;
  try {
    qpwhost::Document doc = OpenDocument(source);
    Survey survey;
    if (qpwhost::Error err = doc.Visit(survey); !err.ok()) throw FailureOf(err, source.path);
    // A salvage that gives nothing fails as a refusal does.
    nb->salvaged_ = doc.Salvaged();
    // When a salvage did find a sheet or a chart, the notebook opens and salvaged_ carries the
    // status on.
    if (!nb->salvaged_.ok() && survey.sheets.empty() && survey.charts.empty())
      throw FailureOf(nb->salvaged_, source.path);
    nb->fileType_ = doc.FileType();
    nb->modulePath_ = doc.ModulePath();
    nb->sheets_ = std::move(survey.sheets);
    nb->charts_ = std::move(survey.charts);
    nb->doc_ = std::move(doc);
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(source.path);
  }
  return nb;
}

Notebook::~Notebook() { Close(); }

// One lease at a time gets the shared document, and holds docLock_ for as long as it lives. A
// caller that finds it taken doesn't wait but opens a document of its own, so two readers never
// walk the same one.
Notebook::Lease Notebook::Borrow() {
  Lease lease;
  std::unique_lock<std::mutex> lock(docLock_, std::try_to_lock);
  // Tested after the try-lock: once a lease holds docLock_ and sees the notebook open, Close can't
  // reset doc_ until that lease is gone.
  if (closed()) throw Closed{};
  if (lock.owns_lock() && doc_.IsOpen()) {
    lease.lock_ = std::move(lock);
    lease.shared_ = &doc_;
    return lease;
  }
  if (lock.owns_lock()) lock.unlock();
  try {
    lease.own_ = OpenDocument(source_);
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(source_.path);
  }
  return lease;
}

void Notebook::Close() {
  {
    std::lock_guard<std::mutex> state(stateLock_);
    if (closed_) return;
    closed_ = true;
    // Under stateLock_ no stream can finish detaching, so these pointers stay valid. The call may
    // only signal: joining a worker here could hang, as its Borrow needs stateLock_ too.
    for (RowStream* s : streams_) s->CloseFromNotebook();
  }
  // stateLock_ must be released by now. Borrow takes docLock_ first and stateLock_ second, so
  // holding both here in the opposite order could deadlock.
  std::lock_guard<std::mutex> doc(docLock_);  // a reader still holding it finishes first
  doc_ = qpwhost::Document{};
}

bool Notebook::closed() const {
  std::lock_guard<std::mutex> state(stateLock_);
  return closed_;
}

void Notebook::Attach(RowStream* s) {
  std::lock_guard<std::mutex> state(stateLock_);
  streams_.insert(s);
  // A stream attached after Close missed the loop there, so it is told here.
  if (closed_) s->CloseFromNotebook();
}

void Notebook::Detach(RowStream* s) {
  std::lock_guard<std::mutex> state(stateLock_);
  streams_.erase(s);
}

// ---- RowStream -------------------------------------------------------------------

// The visitor in the worker thread: fills chunks and queues them.
class RowStream::Feeder final : public qpwhost::Visitor {
 public:
  explicit Feeder(RowStream& s) : s_(s) {}

  qpwhost::CellTexts Texts() const override { return TextsFor(s_.mode_, s_.detailed_); }
  void BeginSheet(const qpwhost::SheetInfo& sheet) override { dateBase_ = sheet.dateBase; }

  void Row(uint32_t row, const std::vector<Cell>& cells) override {
    {
      // A stop is noticed here, once per row, or in Flush. The lock is dropped before the cells
      // are converted, so the consumer isn't held up by that work.
      std::lock_guard<std::mutex> lock(s_.lock_);
      if (s_.stopping_) throw Stopped{};
    }
    if (!chunk_) chunk_ = std::make_unique<Chunk>();
    Chunk& c = *chunk_;
    c.width = static_cast<uint32_t>(cells.size());
    if (s_.detailed_) {
      for (size_t i = 0; i < cells.size(); ++i) {
        // Detailed chunks leave empty cells out, which is why each entry carries its own row and
        // column.
        if (cells[i].type == CellType::Empty) continue;
        DetailedCell& d = c.cells.emplace_back();
        d.row = row;
        d.column = static_cast<uint32_t>(i);
        d.cell = cells[i];
        // Display is forced off: the value stays typed, while the copied cell carries the texts.
        MakeValue(cells[i], dateBase_, {false, s_.mode_.dates}, c.arena, d.value);
      }
    } else {
      c.rows.push_back(row);
      const size_t at = c.values.size();
      // Rows lie end to end, empty cells included: with rows of 3 cells, the second row's values
      // start at index 3.
      c.values.resize(at + cells.size());
      for (size_t i = 0; i < cells.size(); ++i)
        MakeValue(cells[i], dateBase_, s_.mode_, c.arena, c.values[at + i]);
    }
    // Tested after a whole row, so a row is never split between chunks and a chunk may run past
    // kChunkCells by part of a row.
    if (c.CellCount() >= kChunkCells) Flush();
  }

  // Queues the chunk being filled, waiting while the queue is full.
  void Flush() {
    if (!chunk_ || (chunk_->rows.empty() && chunk_->cells.empty())) return;
    const size_t n = chunk_->CellCount();
    std::unique_lock<std::mutex> lock(s_.lock_);
    // The wait must also end on stopping_, or Stop would join a worker that sleeps on a queue
    // nobody empties any more.
    s_.changed_.wait(lock, [&] { return s_.queue_.size() < kQueueChunks || s_.stopping_; });
    if (s_.stopping_) throw Stopped{};
    s_.queuedCells_ += n;
    s_.highWater_ = std::max(s_.highWater_, s_.queuedCells_);
    s_.queue_.push_back(std::move(chunk_));
    s_.changed_.notify_all();
  }

 private:
  RowStream& s_;
  uint32_t dateBase_ = 2415019;
  std::unique_ptr<Chunk> chunk_;
};

RowStream::RowStream(std::shared_ptr<Notebook> notebook, int sheet, Mode mode, bool detailed)
    : notebook_(std::move(notebook)), sheet_(sheet), mode_(mode), detailed_(detailed) {
  notebook_->Attach(this);
}

RowStream::~RowStream() {
  // Detach comes first, so that Close can no longer reach this stream while it is being torn down.
  notebook_->Detach(this);
  Stop();
}

// Nothing may escape the thread function, as that would end the process. The outcome is parked in
// failure_ for Next to raise; a plain stop leaves it null.
void RowStream::Run() {
  std::exception_ptr failure;
  try {
    // The lease ends with the try block, so the document is free again before finished_ is
    // announced.
    Notebook::Lease lease = notebook_->Borrow();
    Feeder feeder(*this);
    const qpwhost::Error err = lease.doc().VisitSheet(sheet_, feeder);
    feeder.Flush();  // the rows before a failure are handed over, then the failure
    if (!err.ok()) throw FailureOf(err, notebook_->source().path);
  } catch (const Stopped&) {
  } catch (const std::bad_alloc&) {
    failure = std::make_exception_ptr(OutOfMemory(notebook_->source().path));
  } catch (...) {
    failure = std::current_exception();
  }
  std::lock_guard<std::mutex> lock(lock_);
  if (closedByNotebook_) failure = std::make_exception_ptr(Closed{});
  failure_ = failure;
  finished_ = true;
  changed_.notify_all();
}

// A null result has two meanings: with timedOut set, call again; without it, the stream is over or
// was stopped.
std::unique_ptr<Chunk> RowStream::Next(int waitMs, bool& timedOut) {
  timedOut = false;
  std::unique_lock<std::mutex> lock(lock_);
  // The worker starts with the first call, so a stream nobody reads takes neither a thread nor a
  // document. After Stop it is never started.
  if (!started_ && !stopping_) {
    started_ = true;
    worker_ = std::thread([this] { Run(); });
  }
  const auto ready = [&] { return !queue_.empty() || finished_ || stopping_; };
  if (!changed_.wait_for(lock, std::chrono::milliseconds(waitMs), ready)) {
    timedOut = true;
    return nullptr;
  }
  // Closing outranks the queue: chunks still waiting are not handed out, and every later call
  // throws Closed again.
  if (closedByNotebook_) throw Closed{};
  // The queue is emptied before failure_ is looked at, so the rows read before an error arrive
  // ahead of it.
  if (!queue_.empty()) {
    std::unique_ptr<Chunk> c = std::move(queue_.front());
    queue_.pop_front();
    queuedCells_ -= c->CellCount();
    // Wakes a worker waiting in Flush for room.
    changed_.notify_all();
    return c;
  }
  if (failure_) {
    std::exception_ptr f = failure_;
    failure_ = nullptr;  // raised once; the stream is over after it
    std::rethrow_exception(f);
  }
  return nullptr;
}

void RowStream::Stop() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
    queue_.clear();
    queuedCells_ = 0;
  }
  changed_.notify_all();
  // Joined with lock_ released, because the worker needs it to see stopping_ and to finish Run.
  Join();
}

void RowStream::CloseFromNotebook() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    closedByNotebook_ = true;
    stopping_ = true;
  }
  changed_.notify_all();
}

// Not joinable when the worker never started or was joined before, so Stop can be repeated.
void RowStream::Join() {
  if (worker_.joinable()) worker_.join();
}

size_t RowStream::highWater() const {
  std::lock_guard<std::mutex> lock(lock_);
  return highWater_;
}

// ---- Frames -------------------------------------------------------------------

namespace {

// Turns rows into columns. Each column has its own arena, and its values are kept as long as
// f_.rows, with empty ones filling the gaps.
class FrameBuilder final : public qpwhost::Visitor {
 public:
  FrameBuilder(Frame& f, Mode mode) : f_(f), mode_(mode) {}
  qpwhost::CellTexts Texts() const override { return TextsFor(mode_, false); }
  void BeginSheet(const qpwhost::SheetInfo& sheet) override {
    dateBase_ = sheet.dateBase;
    for (const qpwhost::Column& c : sheet.columns) f_.letters.push_back(c.letters);
  }
  void Row(uint32_t row, const std::vector<Cell>& cells) override {
    if (f_.columns.size() < cells.size()) {  // rows are as wide as each other; a wider one still fits
      const size_t had = f_.columns.size();
      f_.columns.resize(cells.size());
      // The current row isn't in f_.rows yet, so the new columns get one empty value per earlier
      // row. If a row of 5 cells follows two rows of 3, columns 3 and 4 start with 2 empties.
      for (size_t i = had; i < cells.size(); ++i) f_.columns[i].values.resize(f_.rows.size());
    }
    f_.rows.push_back(row);
    for (size_t i = 0; i < f_.columns.size(); ++i) {
      FrameColumn& col = f_.columns[i];
      Value& v = col.values.emplace_back();
      if (i < cells.size()) MakeValue(cells[i], dateBase_, mode_, col.arena, v);
      col.allIntegers = col.allIntegers && v.kind == Value::Integer;
      // An empty cell clears allIntegers but not allNumbers. A column of nothing but empties would
      // therefore pass as numeric, and anyValue tells it apart.
      col.allNumbers = col.allNumbers && (v.kind == Value::Integer || v.kind == Value::Number || v.kind == Value::Empty);
      col.anyValue = col.anyValue || v.kind != Value::Empty;
    }
  }

 private:
  Frame& f_;
  Mode mode_;
  uint32_t dateBase_ = 2415019;
};

}  // namespace

Frame ReadFrame(Notebook& notebook, int sheet, Mode mode) {
  Frame frame;
  try {
    Notebook::Lease lease = notebook.Borrow();
    FrameBuilder builder(frame, mode);
    if (qpwhost::Error err = lease.doc().VisitSheet(sheet, builder); !err.ok())
      throw FailureOf(err, notebook.source().path);
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(notebook.source().path);
  }
  // A row may hold more cells than the sheet names columns, or the sheet no rows at all.
  const size_t width = std::max(frame.letters.size(), frame.columns.size());
  // With 3 named columns and a widest row of 5 cells, "D" and "E" are added, so letters and
  // columns end up equally long.
  for (size_t i = frame.letters.size(); i < width; ++i) frame.letters.push_back(ColumnLetters(static_cast<uint32_t>(i)));
  if (frame.columns.size() < width) {
    const size_t had = frame.columns.size();
    frame.columns.resize(width);
    for (size_t i = had; i < width; ++i) frame.columns[i].values.resize(frame.rows.size());
  }
  return frame;
}

// ---- Chart values -----------------------------------------------------------------

namespace {

// Picks the cells of a chart's series out of its data sheet's rows, and
// stops the walk past the last row any series reads.
class SeriesCells final : public qpwhost::Visitor {
 public:
  // Expects values to hold one vector per series, already sized to its Points(); Row writes by
  // index and never grows them.
  SeriesCells(const qpwhost::ChartDescription& d, std::vector<std::vector<double>>& values)
      : d_(d), values_(values) {
    for (size_t i = 0; i < d.series.size(); ++i) {
      const qpwhost::ChartSeries& s = d.series[i];
      if (Reads(s)) lastRow_ = std::max(lastRow_, static_cast<int64_t>(s.lastRow));
    }
  }
  bool ReadsAny() const { return lastRow_ >= 0; }
  qpwhost::CellTexts Texts() const override { return {false, false}; }
  void Row(uint32_t row, const std::vector<qpwhost::Cell>& cells) override {
    for (size_t i = 0; i < d_.series.size(); ++i) {
      const qpwhost::ChartSeries& s = d_.series[i];
      if (!Reads(s) || row < s.firstRow || row > s.lastRow) continue;
      const uint32_t rows = s.lastRow - s.firstRow + 1;
      for (uint32_t col = s.firstCol; col <= s.lastCol && col < cells.size(); ++col) {
        const qpwhost::Cell& c = cells[col];
        // Points run down each column, then on to the next. For rows 2 to 4 and columns 1 to 2,
        // rows is 3, and the cell at row 3, column 2 lands at (2 - 1) * 3 + 1 = 4.
        const size_t k = static_cast<size_t>(col - s.firstCol) * rows + (row - s.firstRow);
        if (c.type == qpwhost::CellType::Integer) values_[i][k] = c.integer;
        else if (c.type == qpwhost::CellType::Number) values_[i][k] = c.number;
      }
    }
    // Relies on rows arriving in ascending order. The comparison is >= so that the walk still ends
    // when lastRow_ itself isn't delivered.
    if (static_cast<int64_t>(row) >= lastRow_) throw Stopped{};
  }

 private:
  // The drawing reads a series only from the chart's data sheet.
  bool Reads(const qpwhost::ChartSeries& s) const {
    return s.drawn && s.sheet >= 0 && s.sheet == d_.sheet && s.Points() > 0;
  }
  const qpwhost::ChartDescription& d_;
  std::vector<std::vector<double>>& values_;
  int64_t lastRow_ = -1;
};

}  // namespace

std::vector<std::vector<double>> ReadChartValues(Notebook& notebook, int chart) {
  // A chart index out of range, negative ones included after the cast, makes at() throw
  // std::out_of_range.
  const qpwhost::ChartDescription& d = notebook.charts().at(static_cast<size_t>(chart)).info.description;
  std::vector<std::vector<double>> values;
  try {
    // Points start as NaN and stay so for labels, empty cells, cells beyond a short row and series
    // that aren't read. Each series keeps its place in the result either way.
    for (const qpwhost::ChartSeries& s : d.series)
      values.emplace_back(s.Points(), std::numeric_limits<double>::quiet_NaN());
    SeriesCells cells(d, values);
    if (!cells.ReadsAny()) return values;
    Notebook::Lease lease = notebook.Borrow();
    // Declared outside the inner try: when Stopped cuts the walk short, err is never assigned and
    // the early end counts as success.
    qpwhost::Error err;
    try {
      err = lease.doc().VisitSheet(d.sheet, cells);
    } catch (const Stopped&) {
    }
    if (!err.ok()) throw FailureOf(err, notebook.source().path);
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(notebook.source().path);
  }
  return values;
}

}  // namespace qpwpy
