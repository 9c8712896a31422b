// Restores into a live SQLite catalog through the server objects, on real
// files: the content replaced in place for the connections already open, a
// lock past the busy time-out or a bad backup leaving the catalog as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string_view>
#include <vector>

#include "SqliteServer.h"
#include "base/Files.h"
#include "dbadmin/DbAdminErrors.h"
#include "dbadmin/SqliteAdmin.h"
#include "testsupport/ErrorMessage.h"
#include "testsupport/SqliteFile.h"

using namespace menvaro;
using dbadmin::EDbAdminError;
using dbadmin::TDbAdminFailure;
using dbadmin::TDbAdminFile;
using test::Connection;
using test::Mode;
using ::testing::HasSubstr;

namespace {

using RestoreTest = test::ModeTest;
// Each TEST_P of RestoreTest runs once in rollback mode and once in WAL mode, and the mode's name
// becomes the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Modes, RestoreTest, test::AllModes(), test::ModeParamName);

// Answers the inode number of the file at `path`, so a test can tell whether the catalog was
// written in place or a new file took its name. A failed stat leaves `st` zeroed, so the answer is
// then 0.
ino_t Inode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// A catalog with a backup of it, changed since: 6 rows of pairs against the
// backup's 4. The backup holds a row of marks, which its file stores twice
// (the table's record and the entry of its key's index).
struct Changed {
    // The marks table is written through a connection that is closed before the backup, so the
    // backup holds it. Pair 3 is added only after the backup, which leaves 6 rows of pairs in the
    // catalog against the backup's 4.
    explicit Changed(Mode mode = Mode::Rollback) : s(mode), tool(s.Folder()) {
        {
            Connection c(s.Catalog());
            c.Exec("create table Marks (Tag text primary key, Body text);"
                   "insert into Marks values ('MARKTAG01', 'MARKBODY01')");
        }
        tool.BackupTo(backup);
        Connection c(s.Catalog());
        test::AddPair(c, 3);
    }
    // Declared before `tool` and `backup` because both are built from its folders, and members are
    // initialized in declaration order.
    test::SqliteServer s;
    test::Objects tool;
    // Set before the constructor's body runs, so BackupTo there already has the name.
    const std::string backup = s.Backups() + "database20240510";
};

}  // namespace

// A connection opened before the restore must afterwards read the backup's content on the same
// inode. That shows the restore rewrites the open file rather than renaming a new one over it.
TEST_P(RestoreTest, ReplacesTheContentForAConnectionOpenedBefore) {
    Changed t(GetParam());
    // The 1000 ms busy time-out lets this connection wait for a lock rather than fail at once.
    Connection other(t.s.Catalog(), 1000);
    ASSERT_TRUE(other.Exec("delete from Dishlist; delete from Pairs"));
    test::AddPair(other, 9);
    // Taken after this connection's changes and before the restore, so that any replacement of the
    // file shows as a new inode.
    const ino_t inode = Inode(t.s.Catalog());

    t.tool.RestoreFrom(t.backup);

    EXPECT_EQ(other.Int(test::PairsCountSql()), 4);
    EXPECT_EQ(other.Int("select count(*) from Pairs where N = 9"), 0);
    EXPECT_EQ(other.Int("select count(*) from Dishlist"), Connection(t.backup).Int("select count(*) from Dishlist"));
    EXPECT_EQ(other.Text("pragma quick_check"), "ok");
    // The same file, in the mode it had.
    EXPECT_EQ(Inode(t.s.Catalog()), inode);
    EXPECT_EQ(other.Text("pragma journal_mode"), GetParam() == Mode::Wal ? "wal" : "delete");
}

// In rollback mode, a reader inside a transaction keeps its shared lock. The restore cannot get
// the file for itself within the 100 ms time-out that Objects uses by default.
TEST(Restore, InRollbackModeAReaderHoldingATransactionMakesItFail) {
    Changed t;
    Connection reader(t.s.Catalog());
    // A plain "begin" takes no lock; the read on the next line is what takes the shared lock.
    ASSERT_TRUE(reader.Exec("begin"));
    ASSERT_EQ(reader.Int(test::PairsCountSql()), 6);
    // Read while the lock is held, so that any write made by the failed restore would show up in
    // the comparison.
    const std::string before = ReadFileBytes(t.s.Catalog());

    EXPECT_THAT(test::ErrorMessage<EDbAdminError>([&] { t.tool.RestoreFrom(t.backup); }),
                HasSubstr("正被使用：另一个连接锁住它已超过100毫秒"));
    EXPECT_TRUE(ReadFileBytes(t.s.Catalog()) == before) << "the catalog changed";
    // Only the catalog is in the folder: the failed restore left no journal or temporary file
    // beside it.
    EXPECT_EQ(test::Listing(t.s.Folder()), "Velkoranth.db");
    EXPECT_EQ(reader.Int(test::PairsCountSql()), 6);

    // Once the transaction ends the lock is gone, and the same backup restores to 4 rows.
    ASSERT_TRUE(reader.Exec("commit"));
    t.tool.RestoreFrom(t.backup);
    EXPECT_EQ(reader.Int(test::PairsCountSql()), 4);
}

// In WAL mode, an open read transaction keeps seeing its 6 rows until it commits and then sees the
// restored 4. The restore does not wait for it.
TEST(Restore, InWalModeAReaderKeepsItsSnapshotAndTheRestoreGoesThrough) {
    Changed t(Mode::Wal);
    Connection reader(t.s.Catalog());
    ASSERT_TRUE(reader.Exec("begin"));
    ASSERT_EQ(reader.Int(test::PairsCountSql()), 6);

    t.tool.RestoreFrom(t.backup);

    EXPECT_EQ(reader.Int(test::PairsCountSql()), 6);
    ASSERT_TRUE(reader.Exec("commit"));
    EXPECT_EQ(reader.Int(test::PairsCountSql()), 4);
}

// "begin immediate" takes the write lock at once, in either mode, and keeps it with the insert
// uncommitted.
TEST_P(RestoreTest, AnotherWriterMakesItFail) {
    Changed t(GetParam());
    Connection writer(t.s.Catalog());
    ASSERT_TRUE(writer.Exec("begin immediate; insert into Pairs values (7, 'a')"));
    const std::string before = ReadFileBytes(t.s.Catalog());

    EXPECT_THAT(test::ErrorMessage<EDbAdminError>([&] { t.tool.RestoreFrom(t.backup); }), HasSubstr("正被使用"));
    ASSERT_TRUE(writer.Exec("rollback"));
    // After the rollback, the file matches the bytes read while the write was open, and the 6 rows
    // are still there.
    EXPECT_TRUE(ReadFileBytes(t.s.Catalog()) == before) << "the catalog changed";
    EXPECT_EQ(Connection(t.s.Catalog()).Int(test::PairsCountSql()), 6);
}

// The backup `good` with `bytes` written at `at`.
std::string Patched(std::string good, std::size_t at, std::string_view bytes) {
    // `at` must not pass the end of `good`. The length stays the same while the bytes fit before
    // the end, because exactly `bytes.size()` bytes are replaced.
    good.replace(at, bytes.size(), bytes);
    return good;
}

// The backup `good` with the byte at `at` XORed with `mask`.
std::string Flipped(std::string good, std::size_t at, unsigned char mask) {
    // XORs through unsigned char so the byte's value does not depend on whether char is signed.
    // For example, 0x10 ^ 0x30 gives 0x20. `at` must lie inside the string.
    good[at] = static_cast<char>(static_cast<unsigned char>(good[at]) ^ mask);
    return good;
}

// One bad backup: its content, a text its error message must hold, and the kind of failure it must
// report.
struct BadBackup {
    std::string what;
    std::string content;  // of the backup file
    const char* message;
    TDbAdminFailure failure;
};

// Refused with the catalog byte for byte as it was, and no file beside it.
void ExpectRefused(Changed& t, const std::vector<BadBackup>& cases) {
    // Read once, because every case must leave the catalog exactly as it was before the first
    // case.
    const std::string before = ReadFileBytes(t.s.Catalog());
    // Each case overwrites this same file, so the name in the message is the same for all cases.
    const std::string file = t.s.Backups() + "database20240509";
    for (const BadBackup& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileAtomic(file, c.content);
        // If nothing is raised, or another kind of error is raised, the test fails and an error
        // with no cause comes back.
        const EDbAdminError e = test::AdminError([&] { t.tool.RestoreFrom(file); });
        EXPECT_THAT(e.Message(), HasSubstr("备份文件\"" + file + "\""));
        EXPECT_THAT(e.Message(), HasSubstr(c.message));
        EXPECT_EQ(e.Failure(), c.failure);
        // The failure is reported on the backup file, not on the catalog.
        EXPECT_EQ(e.File(), TDbAdminFile::BackupFile);
        EXPECT_TRUE(ReadFileBytes(t.s.Catalog()) == before) << "the catalog changed";
        EXPECT_EQ(test::Listing(t.s.Folder()), "Velkoranth.db");
    }
}

// Cuts the backup at lengths around the 100-byte header and the first page, at many points near
// the end, and at every page boundary from the second page on. A 10-page file adds the cuts at
// 8192, 12288 and so on up to 36864.
TEST(Restore, ABackupCutShortAnywhereIsRefused) {
    Changed t;
    const std::string good = ReadFileBytes(t.backup);
    const std::size_t page = 4096;
    // The backup must be whole pages of 4096 bytes, and more than 8 of them, so the boundary loop
    // adds at least 7 cuts.
    ASSERT_EQ(good.size() % page, 0u);
    ASSERT_GT(good.size(), 8 * page);
    std::vector<std::size_t> lengths = {0, 60, 99, 100, page - 1, page, page + 1, good.size() / 2};
    for (std::size_t cut = 1; cut <= 32; ++cut) lengths.push_back(good.size() - cut);
    for (std::size_t at = 2 * page; at < good.size(); at += page) lengths.push_back(at);
    std::vector<BadBackup> cases;
    for (std::size_t n : lengths)
        cases.push_back({"cut to " + std::to_string(n) + " bytes", good.substr(0, n), "已损坏",
                         TDbAdminFailure::Damaged});
    // Longer than its pages, too.
    cases.push_back({"a byte too long", good + '\0', "已损坏", TDbAdminFailure::Damaged});
    // One file name is checked in turn against every length, plus one zero byte past the last
    // page.
    ExpectRefused(t, cases);
    // The whole file still restores.
    t.tool.RestoreFrom(t.backup);
}

// The key MARKTAG01 is 9 bytes. Its table record is followed directly by the body, while its index
// entry is not, and that difference tells the two copies apart.
TEST(Restore, ADamagedBackupIsRefused) {
    Changed t;
    const std::string good = ReadFileBytes(t.backup);
    // The marks' key, once in the table's record (followed by the body) and
    // once in the index.
    const std::size_t first = good.find("MARKTAG01"), second = good.find("MARKTAG01", first + 1);
    // A second occurrence can only be found after a first one, so this assertion checks both.
    ASSERT_NE(second, std::string::npos);
    const bool firstIsRecord = good.compare(first + 9, 10, "MARKBODY01") == 0;
    const std::size_t record = firstIsRecord ? first : second, index = firstIsRecord ? second : first;
    // The byte just before the key in the record is the body's serial type, 33 for a text of 10
    // bytes. XOR 0x04 makes it 37, which is a text of 12 bytes.
    ASSERT_EQ(good.compare(record + 9, 10, "MARKBODY01"), 0);
    std::string damagedPages = good;
    // Fills bytes 4096 to 16383 with 0x5A. The count replaced equals the count inserted, so the
    // size stays the same.
    damagedPages.replace(4096, 3 * 4096, 3 * 4096, '\x5A');  // pages 2 to 4
    // The page size is stored big-endian at bytes 16 and 17 as 0x10 0x00. XOR 0x30 on byte 16
    // gives 8192, and XOR 0x01 on byte 17 gives 4097, which is not a power of two. The index case
    // turns the key's last '1' (0x31) into '9' (0x39), so the table and the index disagree.
    ExpectRefused(t, {
        {"damaged pages", damagedPages, "已损坏", TDbAdminFailure::Damaged},
        {"not a database", std::string(8192, 'x'), "不是SQLite数据库", TDbAdminFailure::Damaged},
        // The header's page size (4096 = 10 00) and page count (bytes 28 to 31).
        {"page size 8192", Flipped(good, 16, 0x30), "已损坏", TDbAdminFailure::Damaged},
        {"page size 4097", Flipped(good, 17, 0x01), "没有有效的页大小", TDbAdminFailure::Damaged},
        {"page size 0", Patched(good, 16, std::string(2, '\0')), "没有有效的页大小", TDbAdminFailure::Damaged},
        {"page count + 1", Flipped(good, 31, 0x01), "已损坏", TDbAdminFailure::Damaged},
        {"page count high byte", Flipped(good, 28, 0x80), "已损坏", TDbAdminFailure::Damaged},
        {"page count 0", Patched(good, 28, std::string(4, '\0')), "没有页数", TDbAdminFailure::Damaged},
        {"change counter", Flipped(good, 27, 0x01), "没有页数", TDbAdminFailure::Damaged},
        // The index entry of the key: only the full check sees it.
        {"index entry", Flipped(good, index + 8, 0x08), "已损坏（row", TDbAdminFailure::Damaged},
        // The record header's type of the body: a text of 12 bytes, not 10.
        {"record header", Flipped(good, record - 1, 0x04), "已损坏", TDbAdminFailure::Damaged},
    });
}

TEST(Restore, ADatabaseThatIsNotTheProductsIsRefused) {
    Changed t;
    const std::string dir = t.s.Backups();
    // Builds a fresh database from `sql` under `name` and answers its bytes.
    auto make = [&](const std::string& name, const std::string& sql) {
        test::MakeDatabase(dir + name, sql);
        return ReadFileBytes(dir + name);
    };
    // The product's table names with columns of their own.
    std::string namesOnly;
    // Every product table name, each with a single column N, so the tables are found but their
    // columns are not.
    for (const char* table : {"dishproject", "Area", "Room", "prodtype", "category", "Dishlist", "DishPrice",
                              "LimitSale", "MakeMode", "MakeMode_dish", "catsup", "catsup_dish", "Request",
                              "Request_dish", "MaterialType", "MaterialDetail", "PCUnit", "Facture", "calldish",
                              "DishMaster", "DishDetail", "ProdPosition", "tblMacName"})
        namesOnly += "create table " + std::string(table) + " (N int);";
    // A copy of the good backup with one change made, so everything else in it is still a valid
    // product database.
    auto without = [&](const std::string& name, const std::string& change) {
        const std::string path = dir + name;
        WriteFileAtomic(path, ReadFileBytes(t.backup));
        // The temporary connection closes at the end of this statement, so the bytes read on the
        // next line hold the change.
        Connection(path).Exec(change);
        return ReadFileBytes(path);
    };
    ExpectRefused(t, {
        {"empty database", make("empty.db", "pragma user_version = 1"), "不是Menvaro数据库（no such table",
         TDbAdminFailure::NotProductDatabase},
        {"another database", make("orders.db", "create table Orders (N int); insert into Orders values (1)"),
         "不是Menvaro数据库（no such table: dishproject）", TDbAdminFailure::NotProductDatabase},
        {"the product's names, other columns", make("names.db", namesOnly),
         "不是Menvaro数据库（no such column", TDbAdminFailure::NotProductDatabase},
        {"a table missing", without("notable.db", "drop table tblMacName"),
         "不是Menvaro数据库（no such table: tblMacName）", TDbAdminFailure::NotProductDatabase},
        {"a column the updater reads from a \"select *\"", without("nocolumn.db", "alter table catsup drop CatsupName"),
         "不是Menvaro数据库（语句\"select * from catsup", TDbAdminFailure::NotProductDatabase},
    });
    // A backup that does not exist gets exactly this message, with nothing about damage.
    EXPECT_EQ(test::AdminError([&] { t.tool.RestoreFrom(dir + "database20240508"); }).Message(),
              "备份文件\"" + dir + "database20240508\"不存在");
    // The set meals' tables are the updater's to do without.
    const std::string noSnacks = dir + "database20240507";
    // The copy without the three snack tables is given a backup's name, and the restore must
    // accept it.
    WriteFileAtomic(noSnacks, without("nosnacks.db", "drop table Snack_1; drop table Snack_2; drop table Snack_3"));
    t.tool.RestoreFrom(noSnacks);
    EXPECT_EQ(Connection(t.s.Catalog()).Int(test::PairsCountSql()), 4);
}

// Whatever the catalog's mode and page size, and with pages freed.
TEST(Restore, EveryBackupItWroteRestores) {
    // 8 combinations: each journal mode with page sizes from 512 to 65536.
    for (const Mode mode : {Mode::Rollback, Mode::Wal})
        for (const int pageSize : {512, 1024, 4096, 65536}) {
            SCOPED_TRACE(std::string(test::ModeName(mode)) + " " + std::to_string(pageSize));
            test::SqliteServer s;
            {
                Connection c(s.Catalog());
                // A new page size takes effect only through vacuum, and only before the switch to
                // WAL, which is why this runs first.
                c.Exec("pragma page_size = " + std::to_string(pageSize) + "; vacuum");
                if (mode == Mode::Wal) {
                    EXPECT_EQ(c.Text("pragma journal_mode = wal"), "wal");
                }
                // The 300000-byte blob spans many pages, and deleting every second dish frees
                // pages, so the backup must carry free pages too.
                c.Exec("create table Big (B blob); insert into Big values (randomblob(300000));"
                       "delete from Dishlist where rowid % 2 = 0");
            }
            test::Objects tool(s.Folder());
            const std::string file = s.Backups() + "database20240510";
            tool.BackupTo(file);
            EXPECT_TRUE(dbadmin::IsWholeDatabaseFile(file));
            // Counted before the catalog is emptied, to compare after the restore.
            const long long dishes = Connection(s.Catalog()).Int("select count(*) from Dishlist");
            Connection(s.Catalog()).Exec("delete from Dishlist; drop table Big");
            tool.RestoreFrom(file);
            Connection c(s.Catalog());
            EXPECT_EQ(c.Int("select count(*) from Dishlist"), dishes);
            EXPECT_EQ(c.Int("select length(B) from Big"), 300000);
            // A full integrity check, which covers more than the quick check the other tests use.
            EXPECT_EQ(c.Text("pragma integrity_check"), "ok");
        }
}

// With ReplaceDatabase off, the restore is refused and the catalog is left byte for byte as it
// was.
TEST(Restore, WithoutReplaceDatabaseTheCatalogStays) {
    Changed t;
    const std::string before = ReadFileBytes(t.s.Catalog());
    EXPECT_THAT(test::ErrorMessage<EDbAdminError>([&] { t.tool.RestoreFrom(t.backup, false); }),
                HasSubstr("needs ReplaceDatabase"));
    EXPECT_TRUE(ReadFileBytes(t.s.Catalog()) == before) << "the catalog changed";
}

TEST(Restore, AWalCatalogRefusesABackupOfAnotherPageSize) {
    Changed t(Mode::Wal);
    const std::string small = t.s.Backups() + "database20240509";
    // A product database of 1 KiB pages.
    WriteFileAtomic(small, ReadFileBytes(t.backup));
    // The copy is in rollback mode, as the backups are, so its page size can still be changed
    // here.
    Connection(small).Exec("pragma page_size = 1024; vacuum");
    ASSERT_EQ(Connection(small).Text("pragma page_size"), "1024");
    const std::string before = ReadFileBytes(t.s.Catalog());
    EXPECT_THAT(test::ErrorMessage<EDbAdminError>([&] { t.tool.RestoreFrom(small); }),
                HasSubstr("的页大小是1024字节"));
    EXPECT_TRUE(ReadFileBytes(t.s.Catalog()) == before) << "the catalog changed";
    EXPECT_EQ(Connection(t.s.Catalog()).Int(test::PairsCountSql()), 6);
}
