// TADOConnection and TADOQuery on SQLite files: engine choice from the
// connection string, column types from declared types, the AsString texts,
// and the engine's errors.
#include "data/ADODB.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "base/Files.h"
#include "base/Strings.h"
#include "testsupport/ErrorMessage.h"
#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"

using namespace menvaro;
using menvaro::test::MakeDatabase;
using menvaro::test::TempDir;

namespace {

// There are three rows. The first fills every column, the second mixes NULLs with texts that need
// escaping, and the third holds zeros and boundary numbers. The second row's datetime uses a 'T'
// separator, and the third gives the bit as the text '1', so the reading must accept both forms.
const char* kSchema = R"(
create table Kinds (
  Code char(6) not null, Unit char(4) null, WName nchar(4) null,
  Name varchar(40) null, NName nvarchar(20) null, Memo text null,
  Qty int null, Small smallint null, Tiny tinyint null, Big bigint null,
  Price money null, Rate float null, Count3 decimal(6,1) null,
  IfUse bit null, Stamp datetime null, Day date null, Raw varbinary(8) null);
insert into Kinds values ('01', '例', '例', '宫保鸡丁', '鱼香肉丝', 'long text',
  42, -7, 200, 9007199254740993, 12.5, 0.15, 1.5, 1, '2023-05-01 10:30:00', '2023-05-01', x'0102');
insert into Kinds values ('000002', '份', null, 'A&B <"x">', '', null,
  null, null, null, null, 38, 2.0, 2, 0, '2024-12-31T00:00:00', null, null);
insert into Kinds values ('3', null, null, null, null, null,
  0, 0, 0, 0, '0.0001', 1e20, 0.5, '1', null, null, null);
)";

// Each test gets a fresh temporary folder holding Velkoranth.db. The connection string is in the
// SQL Server style, but Data Source is a folder and Initial Catalog names the file there without
// its ".db" suffix.
class AdoSqlite : public ::testing::Test {
protected:
    void SetUp() override {
        MakeDatabase(dir.path() + "Velkoranth.db", kSchema);
        con.SetName("adoCon");
        con.SetLoginPrompt(false);
        con.SetConnectionString(
            "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;"
            "Initial Catalog=Velkoranth;Data Source=" +
            dir.path());
        qry.SetName("qryPublic");
        qry.SetConnection(&con);
    }
    // Closing first lets Open run the new text, whatever state the previous test step left.
    void Run(const std::string& sql) {
        qry.Close();
        qry.SQL()->SetText(sql);
        qry.Open();
    }
    TempDir dir;
    // Members are destroyed in reverse order of declaration, so the query is freed before its
    // connection.
    TOwned<TADOConnection> conOwned{Create<TADOConnection>(nullptr)};
    TOwned<TADOQuery> qryOwned{Create<TADOQuery>(nullptr)};
    TADOConnection& con = *conOwned;
    TADOQuery& qry = *qryOwned;
};

}  // namespace

// Ordering by Code compares text, so "000002" < "01" < "3" and row1 is the second insert. char and
// nchar values come back padded to their declared size, for example '01' in char(6) reads "01
// ". Size is 0 for non-text types, and the scale for decimal, which is 1 for decimal(6,1). The
// expected texts also show money without trailing zeros ("38"), 1e20 as "1E20", midnight datetimes
// as the date alone, and months and days without a leading zero.
TEST_F(AdoSqlite, EveryColumnTypeAndItsTexts) {
    Run("select * from Kinds order by Code");
    ASSERT_EQ(qry.RecordCount(), 3);
    struct Col {
        const char* name;
        TFieldType type;
        int size;
        const char* row1;
        const char* row2;
        const char* row3;
    } cols[] = {
        {"Code", TFieldType::ftFixedChar, 6, "000002", "01    ", "3     "},
        {"Unit", TFieldType::ftFixedChar, 4, "份  ", "例  ", ""},
        {"WName", TFieldType::ftFixedWideChar, 4, "", "例   ", ""},
        {"Name", TFieldType::ftString, 40, "A&B <\"x\">", "宫保鸡丁", ""},
        {"NName", TFieldType::ftWideString, 20, "", "鱼香肉丝", ""},
        {"Memo", TFieldType::ftMemo, 0, "", "long text", ""},
        {"Qty", TFieldType::ftInteger, 0, "", "42", "0"},
        {"Small", TFieldType::ftSmallint, 0, "", "-7", "0"},
        {"Tiny", TFieldType::ftWord, 0, "", "200", "0"},
        {"Big", TFieldType::ftLargeint, 0, "", "9007199254740993", "0"},
        {"Price", TFieldType::ftCurrency, 0, "38", "12.5", "0.0001"},
        {"Rate", TFieldType::ftFloat, 0, "2", "0.15", "1E20"},
        {"Count3", TFieldType::ftBCD, 1, "2", "1.5", "0.5"},
        {"IfUse", TFieldType::ftBoolean, 0, "False", "True", "True"},
        {"Stamp", TFieldType::ftDateTime, 0, "2024-12-31", "2023-5-1 10:30:00", ""},
        {"Day", TFieldType::ftDate, 0, "", "2023-5-1", ""},
        {"Raw", TFieldType::ftBlob, 0, "", "\x01\x02", ""},
    };
    // Matching the column count ensures no column of the table goes unchecked.
    ASSERT_EQ(qry.FieldCount(), static_cast<int>(std::size(cols)));
    for (const Col& c : cols) {
        SCOPED_TRACE(c.name);
        TField& f = qry.FieldByName(c.name);
        EXPECT_EQ(f.DataType(), c.type);
        EXPECT_EQ(f.Size(), c.size);
        // Each column walks the three rows again from the first.
        qry.First();
        EXPECT_EQ(f.AsString(), c.row1);
        qry.Next();
        EXPECT_EQ(f.AsString(), c.row2);
        qry.Next();
        EXPECT_EQ(f.AsString(), c.row3);
    }
    qry.First();
    EXPECT_TRUE(qry.FieldByName("Qty").IsNull());
    EXPECT_TRUE(qry.FieldByName("NName").IsNull() == false);  // '' is not NULL
    // Field names match without regard to letter case: "price" finds Price.
    EXPECT_EQ(qry.FieldByName("price").AsFloat(), 38.0);
}

// The result is read-only, so Edit raises. A query with no rows still has its fields, and a field
// read with no current record gives an empty text.
TEST_F(AdoSqlite, NavigationAndTheReadOnlyResult) {
    Run("select Code, Qty from Kinds where Qty is not null order by Code");
    EXPECT_FALSE(qry.IsEmpty());
    std::vector<std::string> codes;
    for (qry.First(); !qry.Eof(); qry.Next()) codes.push_back(qry.Fields()[0].AsString());
    EXPECT_EQ(codes, (std::vector<std::string>{"01    ", "3     "}));
    qry.First();  // walked again after the end
    EXPECT_EQ(qry.FieldByName("CODE").AsString(), "01    ");
    EXPECT_THROW(qry.Edit(), EDatabaseError);
    Run("select Code from Kinds where 1 = 0");
    EXPECT_TRUE(qry.IsEmpty());
    EXPECT_TRUE(qry.Eof());
    EXPECT_EQ(qry.RecordCount(), 0);
    EXPECT_EQ(qry.FieldByName("Code").AsString(), "");
}

// Expression columns take types from their values. count(*) is an integer, max over a float column
// is a float, and concatenation is a string. Of two columns both named Code, the second is renamed
// "Code_1".
TEST_F(AdoSqlite, ExpressionColumnsAndDuplicateNames) {
    Run("select count(*) as N, max(a.Rate) as R, a.Name || '!' as E, null as Z, a.Code, b.Code "
        "from Kinds a, Kinds b where a.Code = b.Code and a.Code = '01'");
    EXPECT_EQ(qry.FieldByName("N").DataType(), TFieldType::ftInteger);
    EXPECT_EQ(qry.FieldByName("N").AsString(), "1");
    EXPECT_EQ(qry.FieldByName("R").DataType(), TFieldType::ftFloat);
    EXPECT_EQ(qry.FieldByName("E").DataType(), TFieldType::ftString);
    EXPECT_EQ(qry.FieldByName("E").AsString(), "宫保鸡丁!");
    EXPECT_TRUE(qry.FieldByName("Z").IsNull());
    EXPECT_EQ(qry.Fields()[4].FieldName(), "Code");
    EXPECT_EQ(qry.Fields()[5].FieldName(), "Code_1");
}

// Each refused statement leaves the query inactive. SQLite's own message follows a fixed prefix. A
// statement that returns no rows is refused, and so is a text holding two statements. The count
// afterwards shows that neither the update nor the delete ran.
TEST_F(AdoSqlite, EngineErrorsCarryTheEnginesMessage) {
    struct Case {
        const char* sql;
        const char* message;
    } cases[] = {
        {"select * from Snack_1", "数据库语句出错：no such table: Snack_1"},
        {"select Nope from Kinds", "数据库语句出错：no such column: Nope"},
        {"selec * from Kinds", "数据库语句出错：near \"selec\": syntax error"},
        {"update Kinds set Qty = 1", "CommandText does not return a result set"},
        {"select 1; delete from Kinds", "The command text holds more than one statement"},
        {"", "Command text was not set for the command object."},
    };
    for (const auto& c : cases) {
        qry.Close();
        qry.SQL()->SetText(c.sql);
        EXPECT_EQ(test::ErrorMessage<EADOError>([&] { qry.Open(); }), c.message) << c.sql;
        EXPECT_FALSE(qry.Active());
    }
    // Nothing was changed by the refused statements.
    Run("select count(*) as N from Kinds where Qty = 1");
    EXPECT_EQ(qry.FieldByName("N").AsInteger(), 0);
    // A trailing comment after the only statement does not count as a second statement.
    Run("select 1 as One -- a trailing comment is no second statement");
    EXPECT_EQ(qry.FieldByName("One").AsString(), "1");
}

// SQLite stores any value in any column, so each row of T holds one value its declared type cannot
// take. The error names the row, the column, its table.column origin and the value. A blob's value
// is given as its byte count, and 1e999, which SQLite reads as infinity, is shown as "Inf".
TEST_F(AdoSqlite, ValuesTheColumnTypeCannotHoldRaise) {
    MakeDatabase(dir.path() + "Bad.db",
                 "create table T (Qty int, Price money, Stamp datetime);"
                 "insert into T values ('many', 1, '2023-05-01');"
                 "insert into T values (1, 'free', '2023-05-01');"
                 "insert into T values (1, 1, 'May 1st');"
                 "insert into T values (1, x'00ff', '2023-05-01');"
                 "insert into T values (1, 1e999, '2023-05-01');");
    TOwned<TADOConnection> bad(Create<TADOConnection>(nullptr));
    bad->SetConnectionString("Initial Catalog=Bad;Data Source=" + dir.path());
    TOwned<TADOQuery> q(Create<TADOQuery>(nullptr));
    q->SetConnection(bad.get());
    // Each names its table too; a blob's bytes are counted, not shown.
    const char* expected[] = {
        "第1行的列\"Qty\"（T.Qty）的值\"many\"不是整数",
        "第1行的列\"Price\"（T.Price）的值\"free\"不是金额",
        "第1行的列\"Stamp\"（T.Stamp）的值\"May 1st\"不是日期时间(YYYY-MM-DD HH:MM:SS)",
        "第1行的列\"Price\"（T.Price）的值（2个字节）不是金额",
        "第1行的列\"Price\"（T.Price）的值\"Inf\"不是金额",
    };
    for (int i = 0; i < 5; ++i) {
        // Rows are picked by rowid, which is 1 to 5 in insert order, matching expected[i].
        q->SQL()->SetText(std::string("select * from T where rowid = ") + std::to_string(i + 1));
        EXPECT_EQ(test::ErrorMessage<EADOError>([&] { q->Open(); }), expected[i]);
    }
}

// Adding a line to the SQL closes the open query. Closing the connection closes its queries, and a
// later Open connects again. Changing the connection string while connected raises. With no
// connection at all, the error is prefixed with the query's name.
TEST_F(AdoSqlite, SqlChangesAndConnectionCloseCloseTheQuery) {
    Run("select Code from Kinds");
    qry.SQL()->Add("where Qty = 42");
    EXPECT_FALSE(qry.Active());
    qry.Open();
    EXPECT_EQ(qry.RecordCount(), 1);
    con.Close();
    EXPECT_FALSE(qry.Active());
    EXPECT_FALSE(con.Connected());
    qry.Open();  // connects again on its own
    EXPECT_TRUE(con.Connected());
    EXPECT_THROW(con.SetConnectionString("Data Source=x;Initial Catalog=y"), EDatabaseError);
    con.Close();
    qry.SetConnection(nullptr);
    EXPECT_EQ(test::ErrorMessage<EDatabaseError>([&] { qry.Open(); }),
              "qryPublic: Missing Connection or ConnectionString");
}

// Destroying a connection closes its queries and clears their Connection. Freeing a query detaches
// it, so the connection's later Close does not reach freed memory.
TEST_F(AdoSqlite, QueriesForgetAConnectionThatIsDestroyed) {
    TOwned<TADOConnection> temp(Create<TADOConnection>(nullptr));
    temp->SetConnectionString(con.ConnectionString());
    TOwned<TADOQuery> q(Create<TADOQuery>(nullptr));
    q->SetConnection(temp.get());
    q->SQL()->SetText("select Code from Kinds");
    q->Open();
    temp.reset();
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(q->Connection(), nullptr);
    // And the other way round: a freed query leaves its connection.
    TOwned<TADOConnection> con2(Create<TADOConnection>(nullptr));
    con2->SetConnectionString(con.ConnectionString());
    q->SetConnection(con2.get());
    q->Open();
    q.reset();
    con2->Close();
    EXPECT_FALSE(con2->Connected());
}

// The catalog finds its file without regard to letter case. When two files differ only in case,
// Open refuses the ambiguous name, unless the catalog matches one of them exactly.
TEST(AdoEngineChoice, FolderCatalogNamesMatchWithoutLetterCase) {
    TempDir dir;
    MakeDatabase(dir.path() + "velkoranth.DB", "create table T (A int); insert into T values (5);");
    TOwned<TADOConnection> con(Create<TADOConnection>(nullptr));
    con->SetConnectionString("Initial Catalog=Velkoranth;Data Source=" + dir.path());
    con->Open();
    TOwned<TADOQuery> q(Create<TADOQuery>(nullptr));
    q->SetConnection(con.get());
    q->SQL()->SetText("select A from T");
    q->Open();
    EXPECT_EQ(q->FieldByName("a").AsString(), "5");

    MakeDatabase(dir.path() + "VELKORANTH.db", "create table T (A int);");
    TOwned<TADOConnection> twice(Create<TADOConnection>(nullptr));
    twice->SetConnectionString("Initial Catalog=Velkoranth;Data Source=" + dir.path());
    EXPECT_THROW(twice->Open(), EDatabaseError);
    TOwned<TADOConnection> exact(Create<TADOConnection>(nullptr));
    exact->SetConnectionString("Initial Catalog=VELKORANTH;Data Source=" + dir.path());
    EXPECT_NO_THROW(exact->Open());
}

// A missing file is an error, and no empty database is created in its place. A 4096-byte file of
// 'x' reaches SQLite, which rejects it. A catalog climbing out of the folder and a string without
// Data Source are both refused.
TEST(AdoEngineChoice, MissingAndDamagedFilesAreErrorsAndNothingIsCreated) {
    TempDir dir;
    TOwned<TADOConnection> owned(Create<TADOConnection>(nullptr));
    TADOConnection& con = *owned;
    con.SetConnectionString("Initial Catalog=Velkoranth;Data Source=" + dir.path());
    EXPECT_EQ(test::ErrorMessage<EDatabaseError>([&] { con.Open(); }),
              "无法打开数据库\"Velkoranth\"：" + dir.path() + "中没有文件Velkoranth.db");
    EXPECT_FALSE(con.Connected());
    EXPECT_FALSE(FileExists(dir.path() + "Velkoranth.db"));

    WriteFileAtomic(dir.path() + "Velkoranth.db", std::string(4096, 'x'));
    EXPECT_EQ(test::ErrorMessage<EADOError>([&] { con.Open(); }),
              "无法打开数据库文件\"" + dir.path() + "Velkoranth.db\"：数据库语句出错：file is not a database");
    EXPECT_FALSE(con.Connected());

    con.SetConnectionString("Initial Catalog=../etc;Data Source=" + dir.path());
    EXPECT_THROW(con.Open(), EDatabaseError);
    con.SetConnectionString("Initial Catalog=Velkoranth");
    EXPECT_THROW(con.Open(), EDatabaseError);
}

// char is capped at 8000 characters and nchar at 4000, and wider declarations are refused with a
// message. Columns at exactly those widths are padded in full, so 'c' in char(8000) reads as "c"
// followed by 7999 blanks.
TEST(AdoFixedChar, AWidthNoCharColumnCanHaveIsRefusedNotPadded) {
    TempDir dir;
    MakeDatabase(dir.path() + "Wide.db",
                 "create table T (A char(2000000000), B nchar(4001), C char(8000), D nchar(4000));"
                 "insert into T values ('a', 'b', 'c', 'd');");
    TOwned<TADOConnection> con(Create<TADOConnection>(nullptr));
    con->SetConnectionString("Initial Catalog=Wide;Data Source=" + dir.path());
    TOwned<TADOQuery> q(Create<TADOQuery>(nullptr));
    q->SetConnection(con.get());
    const struct {
        const char* sql;
        const char* message;
    } refused[] = {
        {"select A from T", "列\"A\"声明为char(2000000000),而char列最多只能有8000个字符"},
        {"select B from T", "列\"B\"声明为nchar(4001),而nchar列最多只能有4000个字符"},
    };
    for (const auto& c : refused) {
        q->SQL()->SetText(c.sql);
        EXPECT_EQ(test::ErrorMessage<EADOError>([&] { q->Open(); }), c.message) << c.sql;
        EXPECT_FALSE(q->Active());
    }
    q->SQL()->SetText("select C, D from T");
    q->Open();
    EXPECT_EQ(q->FieldByName("C").AsString(), "c" + std::string(7999, ' '));
    EXPECT_EQ(q->FieldByName("D").AsString(), "d" + std::string(3999, ' '));
}

// SQL Server compares text without its trailing blanks; a char value read
// back padded finds its row whether the file holds it padded or not. A
// statement without such a literal is the engine's as it stands.
TEST_F(AdoSqlite, TextLiteralsCompareWithoutTrailingBlanksAsOnTheServer) {
    // MakeDatabase on the existing file runs its statement there, adding a fourth row whose Code
    // is stored as '4 ' with a trailing blank.
    MakeDatabase(dir.path() + "Velkoranth.db", "insert into Kinds (Code) values ('4 ');");
    struct Case {
        const char* where;
        const char* codes;  // of the rows found, ";" after each
    } cases[] = {
        {"Code = '3 '", "3;"},
        {"Code = '3     '", "3;"},
        {"Code = '3'", "3;"},
        {"Code = '4  '", "4;"},  // held padded
        {"Code = '4 '", "4;"},
        {"Code = '4'", ""},  // no blank to leave out: compared as it stands
        {"'3 ' = Code", "3;"},
        {"Code == '01'", "01;"},
        {"Code <> '3 '", "01;000002;4;"},
        {"Code != '3 '", "01;000002;4;"},
        {"Code > '01 '", "3;4;"},
        {"Code >= '3 '", "3;4;"},
        {"Code < '000002 '", ""},
        {"Code <= '000002 '", "000002;"},
        {"Code = ' 3'", ""},               // leading blanks count
        {"Code = '3 ' COLLATE BINARY", ""},  // a collation of the statement's own holds
        {"Code in ('3 ')", ""},              // so do IN, LIKE and the rest
        {"Code like '3 '", ""},
        {"Name = 'A&B <\"x\">  '", "000002;"},
        {"Code = '3'' ' or Code = '01 '", "01;"},
        {"-- Code = '3 '\n Code = '01'", "01;"},
        {"/* '3 ' = */ Code = '01'", "01;"},
        {"\"Code\" = '3 '", "3;"},
        {"Raw = x'0102'", "01;"},
    };
    for (const Case& c : cases) {
        // Ordering by rowid gives insert order, 01, 000002, 3, 4, which the expected texts follow.
        Run(std::string("select Code from Kinds where ") + c.where + " order by rowid");
        std::string codes;
        // The char padding is trimmed before comparing with the expected codes.
        for (qry.First(); !qry.Eof(); qry.Next()) codes += Trim(qry.FieldByName("Code").AsString()) + ";";
        EXPECT_EQ(codes, c.codes) << c.where;
    }
    // Texts elsewhere stay as they are.
    Run("select 'a  ' || Name as T from Kinds where Code = '01'");
    EXPECT_EQ(qry.FieldByName("T").AsString(), "a  宫保鸡丁");
}

// A second BeginTrans raises while one is open. Reads inside the transaction keep their count of 3
// while the other connection is refused. After the commit, the insert goes through and the count
// is 4. Commit and rollback without a transaction raise, and Close ends an open transaction.
TEST_F(AdoSqlite, ATransactionReadsOneStateWhileAnotherProgramWrites) {
    con.Open();
    con.BeginTrans();
    EXPECT_TRUE(con.InTransaction());
    EXPECT_THROW(con.BeginTrans(), EDatabaseError);
    Run("select count(*) as N from Kinds");
    EXPECT_EQ(qry.FieldByName("N").AsInteger(), 3);
    {
        // In rollback-journal mode the writer waits until the reader is done.
        sqlite3* other = nullptr;
        // The second connection opens the same file directly through SQLite, bypassing these
        // classes. With no busy handler set, its insert returns SQLITE_BUSY at once instead of
        // waiting.
        ASSERT_EQ(sqlite3_open((dir.path() + "Velkoranth.db").c_str(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, "insert into Kinds (Code) values ('4')", nullptr, nullptr, nullptr), SQLITE_BUSY);
        Run("select count(*) as N from Kinds");
        EXPECT_EQ(qry.FieldByName("N").AsInteger(), 3);
        con.CommitTrans();
        EXPECT_EQ(sqlite3_exec(other, "insert into Kinds (Code) values ('4')", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }
    EXPECT_FALSE(con.InTransaction());
    EXPECT_THROW(con.CommitTrans(), EDatabaseError);
    EXPECT_THROW(con.RollbackTrans(), EDatabaseError);
    Run("select count(*) as N from Kinds");
    EXPECT_EQ(qry.FieldByName("N").AsInteger(), 4);
    // Closing ends an open one.
    con.BeginTrans();
    con.Close();
    EXPECT_FALSE(con.InTransaction());
}

// Table names list both the table and the view, sorted. Origin gives the source table and column,
// also through a view. An expression column has an empty origin.
TEST_F(AdoSqlite, TableNamesAndTheOriginOfEachField) {
    MakeDatabase(dir.path() + "Velkoranth.db", "create view Names as select Code, Name from Kinds;");
    TStringList names;
    con.GetTableNames(names);
    EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"Kinds", "Names"}));
    Run("select k.Code as C, n.Name, 1 + 1 as Two from Kinds k, Names n where k.Code = n.Code");
    EXPECT_EQ(qry.FieldByName("C").Origin(), "Kinds.Code");
    EXPECT_EQ(qry.FieldByName("Name").Origin(), "Kinds.Name");  // through the view
    EXPECT_EQ(qry.FieldByName("Two").Origin(), "");
}

// A FIFO under the catalog's name would keep the open waiting for ever.
TEST_F(AdoSqlite, ACatalogThatIsNoRegularFileIsRefused) {
    // A FIFO takes the catalog's place, and Open must refuse it with a message instead of
    // blocking.
    TempDir other;
    ASSERT_EQ(::mkfifo((other.path() + "Velkoranth.db").c_str(), 0600), 0);
    con.SetConnectionString("Initial Catalog=Velkoranth;Data Source=" + other.path());
    EXPECT_EQ(test::ErrorMessage<EADOError>([&] { con.Open(); }),
              "无法打开数据库文件\"" + other.path() + "Velkoranth.db\"：它不是普通文件（是命名管道、设备或文件夹）");
}

// The engine takes paths of at most 512 bytes; a deeper folder works too.
TEST_F(AdoSqlite, ACatalogInAFolderOfAnyLengthIsRead) {
    // Two 250-byte folder names push the path past the engine's 512-byte limit. The file is made
    // at a short path and then moved, so that making it never meets the limit; the connection must
    // still open it at its deep path.
    const std::string deep = dir.path() + std::string(250, 'a') + "/" + std::string(250, 'b') + "/";
    ASSERT_TRUE(ForceDirectories(deep));
    MakeDatabase(dir.path() + "short.db", kSchema);
    ASSERT_TRUE(RenameFile(dir.path() + "short.db", deep + "Velkoranth.db"));
    con.SetConnectionString("Initial Catalog=Velkoranth;Data Source=" + deep);
    Run("select count(*) as N from Kinds");
    EXPECT_EQ(qry.FieldByName("N").AsInteger(), 3);
}
