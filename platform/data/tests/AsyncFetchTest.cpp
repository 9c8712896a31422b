// A query whose rows are read on a thread of their own (eoAsyncFetch), with
// the statements after it read ahead: the same records as a query that reads
// them all when it opens, a failure raised where the walk reaches it with its
// row, and the connection's other uses waiting for the reading.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "data/ADODB.h"
#include "testsupport/ErrorMessage.h"
#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"

using namespace menvaro;
using menvaro::test::MakeDatabase;
using menvaro::test::TempDir;

namespace {

// More rows than the reading hands over ahead of the walk.
constexpr int kRows = 5000;

class AsyncFetch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string sql =
            "create table Dish (No char(6), Name varchar(20), Qty int);"
            "create table Empty (No char(6));"
            "create table Bad (Qty int);"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
            std::to_string(kRows) +
            ") insert into Dish select printf('%06d', i), '菜' || i, i % 7 from n;"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 400) "
            "insert into Bad select case i when 300 then 'many' else i end from n;";
        MakeDatabase(dir.path() + "Velkoranth.db", sql);
        con->SetConnectionString("Initial Catalog=Velkoranth;Data Source=" + dir.path());
        for (TADOQuery* q : {sync.get(), async.get()}) q->SetConnection(con.get());
        async->SetExecuteOptions({TExecuteOption::eoAsyncFetch});
    }
    static void Run(TADOQuery& q, const std::string& sql) {
        q.Close();
        q.SQL()->SetText(sql);
        q.Open();
    }
    // Every record as "No|Name|Qty" lines, walked from the first.
    static std::string Walk(TADOQuery& q) {
        std::string out;
        for (q.First(); !q.Eof(); q.Next())
            for (int f = 0; f < q.FieldCount(); ++f) out += q.Fields()[f].AsString() + (f + 1 < q.FieldCount() ? "|" : "\n");
        return out;
    }
    TempDir dir;
    TOwned<TADOConnection> con{Create<TADOConnection>(nullptr)};
    TOwned<TADOQuery> sync{Create<TADOQuery>(nullptr)}, async{Create<TADOQuery>(nullptr)};
};

}  // namespace

TEST_F(AsyncFetch, TheRecordsAreThoseReadAtOnceAndCanBeWalkedAgain) {
    for (const char* sql : {"select * from Dish order by Qty, No", "select No, Name from Dish where Qty = 3",
                            "select count(*) as N, max(Name) as M from Dish", "select * from Empty"}) {
        Run(*sync, sql);
        const std::string expected = Walk(*sync);
        Run(*async, sql);
        EXPECT_EQ(async->IsEmpty(), sync->IsEmpty()) << sql;
        EXPECT_EQ(Walk(*async), expected) << sql;
        EXPECT_EQ(async->RecordCount(), sync->RecordCount()) << sql;
        EXPECT_EQ(Walk(*async), expected) << sql;
    }
    // Moving to records not read yet waits for them; so do Last and RecordCount.
    Run(*async, "select No from Dish order by No");
    EXPECT_EQ(async->MoveBy(kRows - 1), kRows - 1);
    EXPECT_EQ(async->FieldByName("No").AsString(), "005000");
    Run(*async, "select No from Dish order by No");
    async->Last();
    EXPECT_EQ(async->RecNo(), kRows);
    Run(*async, "select No from Dish order by No");
    EXPECT_EQ(async->RecordCount(), kRows);
}

TEST_F(AsyncFetch, StatementsReadAheadGiveEachItsOwnRowsInAnyOrderTheyAreOpened) {
    const std::vector<std::string> series = {"select * from Dish where Qty = 1", "select * from Empty",
                                             "select No from Dish order by Name", "select count(*) as N from Dish",
                                             "select * from Dish where Qty = 5"};
    std::vector<std::string> expected;
    for (const std::string& sql : series) {
        Run(*sync, sql);
        expected.push_back(Walk(*sync));
    }
    async->ReadAhead(series);
    // In order; the rows of each statement wait while the one before is walked.
    for (std::size_t i = 0; i < series.size(); ++i) {
        Run(*async, series[i]);
        EXPECT_EQ(Walk(*async), expected[i]) << series[i];
    }
    // Out of order, opened twice, left half walked, or closed before its end.
    for (std::size_t i : {2u, 0u, 1u, 1u, 3u, 4u}) {
        Run(*async, series[i]);
        EXPECT_EQ(Walk(*async), expected[i]) << series[i];
    }
    Run(*async, series[0]);
    async->Next();
    Run(*async, series[1]);
    Run(*async, series[2]);
    async->MoveBy(3000);
    async->Close();
    Run(*async, series[3]);
    EXPECT_EQ(Walk(*async), expected[3]);
    Run(*async, series[4]);
    EXPECT_EQ(Walk(*async), expected[4]);
}

TEST_F(AsyncFetch, AFailureIsRaisedWhereTheWalkReachesItNamingItsRow) {
    async->ReadAhead({"select Qty from Bad", "select * from Missing", "select count(*) as N from Dish"});
    // The rows before the bad one are walked.
    Run(*async, "select Qty from Bad");
    int walked = 0;
    const std::string message = test::ErrorMessage<EADOError>([&] {
        for (async->First(); !async->Eof(); async->Next()) ++walked;
    });
    EXPECT_EQ(message, "第300行的列\"Qty\"（Bad.Qty）的值\"many\"不是整数");
    EXPECT_GE(walked, 1);
    EXPECT_LT(walked, 300);
    // Told once; the walk then ends.
    async->Next();
    EXPECT_TRUE(async->Eof());
    // A statement that fails to start fails its Open; the next ones read on.
    async->Close();
    async->SQL()->SetText("select * from Missing");
    EXPECT_EQ(test::ErrorMessage<EADOError>([&] { async->Open(); }), "数据库语句出错：no such table: Missing");
    EXPECT_FALSE(async->Active());
    Run(*async, "select count(*) as N from Dish");
    EXPECT_EQ(async->FieldByName("N").AsInteger(), kRows);
}

TEST_F(AsyncFetch, TheConnectionsOtherUsesWaitForTheReadingAndOneStateIsRead) {
    const std::vector<std::string> series = {"select No from Dish order by Name", "select count(*) as N from Dish",
                                             "select max(No) as M from Dish"};
    con->Open();
    con->BeginTrans();
    async->ReadAhead(series);
    Run(*async, series[0]);
    async->MoveBy(10);
    // Mid-walk: another statement on the connection, and a writer that must wait.
    TStringList tables;
    con->GetTableNames(tables);
    EXPECT_EQ(tables.Text(), "Bad\r\nDish\r\nEmpty\r\n");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() + "Velkoranth.db").c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "insert into Dish (No) values ('x')", nullptr, nullptr, nullptr), SQLITE_BUSY);
    int rest = 0;
    for (; !async->Eof(); async->Next()) ++rest;
    EXPECT_EQ(rest, kRows - 10);
    Run(*async, series[1]);
    EXPECT_EQ(async->FieldByName("N").AsInteger(), kRows);
    con->RollbackTrans();
    EXPECT_EQ(sqlite3_exec(other, "insert into Dish (No) values ('x')", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    Run(*async, series[2]);
    EXPECT_EQ(async->FieldByName("M").AsString(), "x");

    // A reading in progress ends with the query, its connection or the program.
    Run(*async, series[0]);
    con->Close();
    EXPECT_FALSE(async->Active());
    Run(*async, series[0]);
    async->ReadAhead(series);
    Run(*async, series[0]);
    async.reset();
}
