// The rows of a series of statements read on a thread of their own while the
// caller walks those that came (TADOQuery's eoAsyncFetch): the engine reads
// each statement of the series as soon as the one before is read, by batches
// and a bounded number of them ahead of the caller, who waits only for rows
// not yet read. The engine is the reading thread's alone until the reading
// has ended.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/Engine.h"

namespace menvaro {

class TRowFetch final : private TRowSink {
public:
    // Starts reading the statements of `series` on `engine`, in order.
    TRowFetch(IDbConnection& engine, std::vector<std::string> series);
    // Stops the reading (at the next batch) and waits for its thread.
    ~TRowFetch() override;
    TRowFetch(const TRowFetch&) = delete;
    TRowFetch& operator=(const TRowFetch&) = delete;

    // Makes the next statement of the series the caller's, when its text is
    // `sql` and every row of the one before was moved; false, and nothing
    // changes, when the series goes on otherwise or is ended.
    bool Advance(const std::string& sql);
    // Whether every row of the caller's statement was moved (or it failed).
    bool CurrentEnded() const { return currentEnded_; }
    // Waits for the columns of the caller's statement; raises its failure
    // when it came first.
    std::vector<TFieldDef> Columns();
    // Appends the rows of the caller's statement read since the last call to
    // `rows` (of its columns), waiting for some when none are there; false
    // once every row was moved. The statement's failure is raised once, after
    // the rows read before it were moved.
    bool MoveRows(TRowStore& rows);
    // Reads no statement after the caller's and waits until the engine is
    // free; the caller's rows read meanwhile wait for MoveRows. Advance
    // answers false from then on.
    void WaitForEnd();

private:
    enum class Kind { Columns, Rows, End };
    struct Item {
        Kind kind = Kind::End;
        std::vector<TFieldDef> columns;
        TRowStore rows;
        std::exception_ptr failure;
    };

    void Columns(std::vector<TFieldDef> defs) override;
    bool Rows(TRowStore& rows) override;
    void Read(IDbConnection& engine);
    // Whether the statement being read is no longer wanted (mutex held).
    bool Unwanted() const;
    // The caller's next item, waited for (mutex held by `lock`).
    Item Take(std::unique_lock<std::mutex>& lock);

    const std::vector<std::string> series_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> items_;        // read, in the order of the series
    std::size_t batchesQueued_ = 0;
    std::vector<TRowStore> spare_;  // moved, for the engine to fill again
    std::size_t reading_ = 0;       // the statement the engine reads
    long current_ = -1;             // the caller's statement
    bool currentEnded_ = true;      // the caller's thread only
    bool stop_ = false;             // nothing more is wanted
    bool noMore_ = false;           // nothing after the caller's statement
    bool ended_ = false;            // the reading thread is done
    std::thread thread_;  // last: starts once the rest is made
};

}  // namespace menvaro
