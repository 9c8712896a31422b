#include "data/RowFetch.h"

#include <utility>

#include "data/DBErrors.h"

namespace menvaro {

namespace {

// Rows a batch: a caller waits for the first batch only, and a hand-over
// costs little beside reading this many rows.
constexpr int kBatchRows = 256;
// Batches read ahead of the caller at most: the engine reads on into the
// next statements while the caller works on the rows it has, but the rest
// of a large result does not pile up in between.
constexpr std::size_t kBatchesAhead = 16;

}  // namespace

TRowFetch::TRowFetch(IDbConnection& engine, std::vector<std::string> series)
    : series_(std::move(series)), thread_([this, &engine] { Read(engine); }) {}

TRowFetch::~TRowFetch() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool TRowFetch::Unwanted() const { return stop_ || (noMore_ && static_cast<long>(reading_) > current_); }

void TRowFetch::Read(IDbConnection& engine) {
    for (std::size_t i = 0; i < series_.size(); ++i) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            reading_ = i;
            if (Unwanted()) break;
        }
        std::exception_ptr failed;
        try {
            engine.QueryInBatches(series_[i], *this, kBatchRows);
        } catch (...) {
            failed = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // A statement cut short is nobody's: it has no end.
            if (Unwanted()) break;
            items_.push_back({Kind::End, {}, {}, failed});
        }
        changed_.notify_all();
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

void TRowFetch::Columns(std::vector<TFieldDef> defs) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (Unwanted()) return;
        items_.push_back({Kind::Columns, std::move(defs), {}, nullptr});
    }
    changed_.notify_all();
}

bool TRowFetch::Rows(TRowStore& rows) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The caller's own statement is read to its end once the caller waits for the engine.
        changed_.wait(lock, [&] {
            return Unwanted() || batchesQueued_ < kBatchesAhead ||
                   (noMore_ && static_cast<long>(reading_) == current_);
        });
        if (Unwanted()) return false;
        items_.push_back({Kind::Rows, {}, std::move(rows), nullptr});
        ++batchesQueued_;
        // The engine fills a batch the caller has emptied, keeping its memory.
        rows = TRowStore();
        if (!spare_.empty()) {
            rows = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    changed_.notify_all();
    return true;
}

TRowFetch::Item TRowFetch::Take(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [&] { return !items_.empty() || ended_; });
    if (items_.empty()) return {Kind::End, {}, {}, nullptr};
    Item item = std::move(items_.front());
    items_.pop_front();
    if (item.kind == Kind::Rows) --batchesQueued_;
    return item;
}

bool TRowFetch::Advance(const std::string& sql) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t next = static_cast<std::size_t>(current_ + 1);
        // A statement left before its end would leave its rows (and perhaps
        // its failure) in the way: the caller starts a reading of its own.
        if (!currentEnded_ || noMore_ || stop_ || next >= series_.size() || series_[next] != sql) return false;
        current_ = static_cast<long>(next);
        currentEnded_ = false;
    }
    changed_.notify_all();
    return true;
}

std::vector<TFieldDef> TRowFetch::Columns() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (currentEnded_) throw EADOError("The statement has ended");
    Item item = Take(lock);
    if (item.kind == Kind::Columns) return std::move(item.columns);
    currentEnded_ = true;
    if (item.failure) std::rethrow_exception(item.failure);
    throw EADOError("The statement ended without telling its columns");
}

bool TRowFetch::MoveRows(TRowStore& rows) {
    Item item;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (currentEnded_) return false;
        item = Take(lock);
        if (item.kind != Kind::Rows) {
            currentEnded_ = true;
            if (item.failure) std::rethrow_exception(item.failure);
            return false;
        }
    }
    changed_.notify_all();
    rows.Append(item.rows);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(std::move(item.rows));
    }
    return true;
}

void TRowFetch::WaitForEnd() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        noMore_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

}  // namespace menvaro
