// The handheld files the exporters write: the demo database against golden
// files, and small databases for each rule.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "ExportFixture.h"
#include "base/Strings.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/HandheldStatements.h"

using namespace pelgrane;
using namespace pelgrane::test;
using menvaro::ReadFileBytes;

namespace {

// The demo database's tables without their rows.
std::string EmptySchema() {
    // Cuts the demo script at its first line that begins with INSERT. The appended COMMIT closes
    // the transaction the script opened before its rows. If no INSERT is found, npos makes substr
    // keep the whole text.
    const std::string sql = ReadFileBytes(MENVARO_DEMO_SQL);
    const std::size_t rows = sql.find("\nINSERT");
    return sql.substr(0, rows) + "\nCOMMIT;\n";
}

// A database of the demo's tables holding `rows`.
std::string Database(const TempDir& dir, const std::string& rows) {
    // The rows run after the schema's COMMIT, each in its own autocommit. Cases that need one
    // transaction write their own BEGIN and COMMIT, as the damaged-table and snapshot tests do.
    MakeDatabase(dir.path(), EmptySchema() + rows);
    return dir.path();
}

std::vector<std::string> Names(const TStringList& list) { return list.ToVector(); }

// Counts occurrences that do not overlap, because the search resumes after each match:
// Count("aaaa", "aa") is 2, not 3.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// What a script prints; its exit status and errors after it when it fails.
std::string PythonOutput(const std::vector<std::string>& args) {
    // The "EXIT" marker appended on failure is what AHandheldReadsEveryFileAsGbkXml checks for
    // before it looks for any expected line.
    const menvaro::test::TChildResult r = menvaro::test::RunChild("python3", {.args = args});
    return r.status == 0 ? r.out : r.out + "\nEXIT " + std::to_string(r.status) + "\n" + r.err;
}

// Two projects: dishes with units in product types and categories.
const char* kTwoProjects =
    "INSERT INTO dishproject VALUES ('01', 1, '正餐', NULL, NULL);"
    "INSERT INTO dishproject VALUES ('02', 1, '早茶', NULL, NULL);";

}  // namespace

TEST(DemoExport, WritesTheGoldenFilesByteForByte) {
    Exporter e;
    e.Run(MENVARO_DEMO_DB_DIR);
    EXPECT_FALSE(e.dm().Failed) << e.dm().FailReason;
    // Each name appears in the order the exporters reached it. Only the per-project files of
    // project 03 and optionaldish02 are empty in the demo data.
    EXPECT_EQ(Names(*e.dm().EmptyFiles),
              (std::vector<std::string>{"urgentdish03.xml", "limitdish03.xml", "guqingdish03.xml", "optionaldish02.xml",
                                        "optionaldish03.xml"}));
    EXPECT_EQ(Names(*e.dm().ProjectIds), (std::vector<std::string>{"01", "02", "03"}));

    std::vector<std::string> golden, written;
    menvaro::TSearchRec rec;
    for (int r = menvaro::FindFirst(std::string(GOLDEN_DIR) + "*.xml", 0, rec); r == 0; r = menvaro::FindNext(rec))
        golden.push_back(rec.Name);
    menvaro::FindClose(rec);
    // Every written file is collected, not just *.xml, so a stray temporary or other extra file
    // also breaks the comparison with the golden list.
    for (int r = menvaro::FindFirst(e.out() + "*", 0, rec); r == 0; r = menvaro::FindNext(rec))
        if (rec.Name != "sock.xml") written.push_back(rec.Name);
    menvaro::FindClose(rec);
    // Checks the count first, so an empty or misplaced golden folder cannot make the comparisons
    // below pass with nothing compared.
    ASSERT_EQ(golden.size(), 27u);
    EXPECT_EQ(written, golden);
    for (const std::string& name : golden)
        EXPECT_EQ(ReadFileBytes(e.out() + name), ReadFileBytes(GOLDEN_DIR + name)) << name;

    // The server file carries this PC's address, whatever it is here.
    std::string address;
    GetLocalIPAddress(address);
    // With no local address found, the build writes no server file at all, rather than one with an
    // empty name.
    if (address.empty()) {
        EXPECT_FALSE(menvaro::FileExists(e.out() + "sock.xml"));
    } else {
        EXPECT_EQ(ReadFileBytes(e.out() + "sock.xml"),
                  "<Server><name>" + address + "</name><port>5001</port></Server>\r\n");
    }
}

TEST(DemoExport, AHandheldReadsEveryFileAsGbkXml) {
    Exporter e;
    e.Run(MENVARO_DEMO_DB_DIR);
    const std::string lines = PythonOutput({READ_BACK_SCRIPT, e.out()});
    ASSERT_EQ(lines.find("EXIT"), std::string::npos) << lines;
    // Each line is "file element-path attributes|text", as printed by the read-back script. The
    // second dish01 line shows a character GBK cannot hold coming back as question marks.
    for (const char* expected : {
             "zuofa.xml /ZuoFa/F2 No=02 OName=Braised <Red>|红烧",
             "zuofa.xml /ZuoFa/F3 No=03 OName=Griddle \"Dry Pot\"|干锅",
             "catsup.xml /CatsUp/C12 CatsUpNo=12|加量<双份>",
             "dish01.xml /CateDish/ProdType/Cate/Dish/DishName |鸳鸯锅<麻辣&清汤>",
             "dish01.xml /CateDish/ProdType/Cate/Dish/DishName |????面",
             "dish02.xml /CateDish/ProdType/Cate/Dish/DishName |蝦餃皇",
             "MachineNameList.xml /MachineNameList/M1 No=192.168.1.101  |1号PDA",
             "material.xml /Material/MM/NName No=04|酒水类",
         })
        EXPECT_NE(lines.find(std::string(expected) + "\n"), std::string::npos) << expected;
}

TEST(Export, EmptyTablesWriteNoFileAndNameEveryOneOfThem) {
    TempDir db("db");
    Exporter e;
    // An older file of an empty name stays as it is.
    menvaro::WriteFileAtomic(e.out() + "catsup.xml", "old");
    e.Run(Database(db, kTwoProjects));
    EXPECT_FALSE(e.dm().Failed) << e.dm().FailReason;
    // The per-project names appear once for each of the two projects, 01 and 02, and never for a
    // project that does not exist.
    EXPECT_EQ(Names(*e.dm().EmptyFiles),
              (std::vector<std::string>{
                  "area.xml",           "room.xml",        "dish01.xml",       "dish02.xml",       "urgentdish01.xml",
                  "urgentdish02.xml",   "limitdish01.xml", "limitdish02.xml",  "makemode.xml",     "dishmakemode.xml",
                  "catsup.xml",         "dishcatsup.xml",  "request.xml",      "dishrequest.xml",  "material.xml",
                  "pingunit.xml",       "zuofa.xml",       "guqingdish01.xml", "guqingdish02.xml", "optionaldish01.xml",
                  "optionaldish02.xml", "snackdish.xml",   "calltype.xml",     "weightdish.xml",   "prodposi.xml",
                  "MachineNameList.xml"}));
    auto files = e.Files();
    files.erase("sock.xml");
    // Only piddata.xml is written, and catsup.xml still holds "old", which shows the empty catsup
    // table left it untouched.
    EXPECT_EQ(files, (std::map<std::string, std::string>{
                         {"catsup.xml", "old"},
                         {"piddata.xml", "<PidData><P1 No=\"01\">正餐</P1><P2 No=\"02\">早茶</P2></PidData>\r\n"}}));

    // No project at all: the per-project exporters do nothing.
    TempDir none("db");
    Exporter e2;
    e2.Run(Database(none, ""));
    // With no project, piddata.xml is itself the first empty file, and no per-project name is
    // listed at all.
    EXPECT_EQ(e2.dm().EmptyFiles->IndexOf("dish01.xml"), -1);
    EXPECT_EQ(e2.dm().EmptyFiles->IndexOf("piddata.xml"), 0);
}

namespace {

// `rows` runs after project '01' is inserted, so a per-project `file` always ends in "01". `text`
// is the whole expected file as UTF-8, line end included.
struct RuleCase {
    const char* what;
    const char* rows;
    const char* file;
    const char* text;
};

const RuleCase kRuleCases[] = {
    {"three units under one dish, in unit order; NULLs as empty text",
     "INSERT INTO prodtype VALUES ('1', '热菜', 1);"
     "INSERT INTO category VALUES ('01', '川菜', 1);"
     "INSERT INTO Dishlist VALUES ('01', 'D1', '麻婆豆腐', NULL, NULL, '1', '热菜', '01', '川菜', 0, 0, 0);"
     "INSERT INTO DishPrice VALUES ('01', 'D1', '大', 3, 30, NULL);"
     "INSERT INTO DishPrice VALUES ('01', 'D1', '例', 1, 10, NULL);"
     "INSERT INTO DishPrice VALUES ('01', 'D1', '中', 2, 20, NULL);",
     "dish01.xml",
     "<CateDish><ProdType ProdTypeNo=\"1\"><ProdTypeName>热菜</ProdTypeName><Cate CateaNo=\"01\">"
     "<CateName>川菜</CateName><Dish DishNo=\"D1\"><DishNo>D1</DishNo><CustomNo/><DishName>麻婆豆腐</DishName>"
     "<DishSpell/><DishUnit><DishUnitName>例</DishUnitName><DishUnitName>中</DishUnitName>"
     "<DishUnitName>大</DishUnitName></DishUnit></Dish></Cate></ProdType></CateDish>\r\n"},
    {"an inner key repeated under a new outer key opens a new inner element",
     "INSERT INTO prodtype VALUES ('1', '热菜', 1);"
     "INSERT INTO prodtype VALUES ('2', '凉菜', 2);"
     "INSERT INTO category VALUES ('19', '时令', 1);"
     "INSERT INTO Dishlist VALUES ('01', 'D1', '炒', 'c1', 'A', '1', '热菜', '19', '时令', 0, 0, 0);"
     "INSERT INTO Dishlist VALUES ('01', 'D2', '拌', 'c2', 'B', '2', '凉菜', '19', '时令', 0, 0, 0);"
     "INSERT INTO DishPrice VALUES ('01', 'D1', '例', 1, 10, NULL);"
     "INSERT INTO DishPrice VALUES ('01', 'D2', '例', 1, 10, NULL);",
     "dish01.xml",
     "<CateDish><ProdType ProdTypeNo=\"1\"><ProdTypeName>热菜</ProdTypeName><Cate CateaNo=\"19\">"
     "<CateName>时令</CateName><Dish DishNo=\"D1\"><DishNo>D1</DishNo><CustomNo>c1</CustomNo><DishName>炒</DishName>"
     "<DishSpell>A</DishSpell><DishUnit><DishUnitName>例</DishUnitName></DishUnit></Dish></Cate></ProdType>"
     "<ProdType ProdTypeNo=\"2\"><ProdTypeName>凉菜</ProdTypeName><Cate CateaNo=\"19\"><CateName>时令</CateName>"
     "<Dish DishNo=\"D2\"><DishNo>D2</DishNo><CustomNo>c2</CustomNo><DishName>拌</DishName><DishSpell>B</DishSpell>"
     "<DishUnit><DishUnitName>例</DishUnitName></DishUnit></Dish></Cate></ProdType></CateDish>\r\n"},
    {"a key \"test\" is a key like any other",
     "INSERT INTO prodtype VALUES ('test', 'T', 1);"
     "INSERT INTO category VALUES ('test', 'C', 1);"
     "INSERT INTO Dishlist VALUES ('01', 'test', '菜', NULL, 'S', 'test', 'T', 'test', 'C', 0, 0, 0);"
     "INSERT INTO DishPrice VALUES ('01', 'test', '例', 1, 10, NULL);",
     "dish01.xml",
     "<CateDish><ProdType ProdTypeNo=\"test\"><ProdTypeName>T</ProdTypeName><Cate CateaNo=\"test\">"
     "<CateName>C</CateName><Dish DishNo=\"test\"><DishNo>test</DishNo><CustomNo/><DishName>菜</DishName>"
     "<DishSpell>S</DishSpell><DishUnit><DishUnitName>例</DishUnitName></DishUnit></Dish></Cate></ProdType>"
     "</CateDish>\r\n"},
    {"numbering restarts in each group",
     "INSERT INTO MakeMode_dish VALUES ('D1', '01', '清蒸');"
     "INSERT INTO MakeMode_dish VALUES ('D1', '02', '红烧');"
     "INSERT INTO MakeMode_dish VALUES ('D2', '03', '椒盐');",
     "dishmakemode.xml",
     "<MakeMode><DishNo DishNo=\"D1\"><M1 MakeModeNo=\"01\">清蒸</M1><M2 MakeModeNo=\"02\">红烧</M2></DishNo>"
     "<DishNo DishNo=\"D2\"><M1 MakeModeNo=\"03\">椒盐</M1></DishNo></MakeMode>\r\n"},
    {"set meals: a course number repeated under a new set opens a new course",
     "INSERT INTO Snack_1 VALUES ('1', 'A', 68);"
     "INSERT INTO Snack_1 VALUES ('2', 'B', NULL);"
     "INSERT INTO Snack_2 VALUES ('X', '1', 'a', 1.5);"
     "INSERT INTO Snack_3 VALUES ('X', '9', 'd', '例', 12.5, 0.5);",
     "snackdish.xml",
     "<SnackDish><Snack><No>1</No><Name>A</Name><Sum>68</Sum><Item><No>X</No><Name>a</Name><Sum>1.5</Sum>"
     "<Dish><No>9</No><Name>d</Name><price>12.5</price><Unit>例</Unit><Count>0.5</Count></Dish></Item></Snack>"
     "</SnackDish>\r\n"},
    {"special characters are escaped; a character GBK cannot hold becomes ?",
     "INSERT INTO Facture VALUES ('1', '红<烧>&', 'a \"b\" <c> & ''d''');"
     "INSERT INTO Facture VALUES ('2', '𰻞面', NULL);",
     "zuofa.xml",
     "<ZuoFa><F1 No=\"1\" OName=\"a &quot;b&quot; &lt;c> &amp; 'd'\">红&lt;烧&gt;&amp;</F1>"
     "<F2 No=\"2\" OName=\"\">??面</F2></ZuoFa>\r\n"},
    {"weighed dishes: the name with its unit",
     "INSERT INTO DishMaster VALUES ('W1', '鲈鱼', 'LY', '海鲜', 1);"
     "INSERT INTO DishMaster VALUES ('W2', '米饭', 'MF', '主食', 0);"
     "INSERT INTO DishDetail VALUES ('01', 'W1', '斤', 88);"
     "INSERT INTO DishDetail VALUES ('01', 'W2', '碗', 2);",
     "weightdish.xml", "<WeightDish><WD1>鲈鱼(斤)</WD1></WeightDish>\r\n"},
};

}  // namespace

TEST(Export, RowsBecomeElementsByTheFilesRules) {
    for (const RuleCase& c : kRuleCases) {
        TempDir db("db");
        Exporter e;
        // A fresh database for each case, so one case's rows can never show up in another's file.
        e.Run(Database(db, std::string("INSERT INTO dishproject VALUES ('01', 1, 'P', NULL, NULL);") + c.rows));
        EXPECT_FALSE(e.dm().Failed) << c.what << ": " << e.dm().FailReason;
        const auto files = e.Files();
        const auto it = files.find(c.file);
        ASSERT_NE(it, files.end()) << c.what;
        // In the first case the units are inserted as 大(3), 例(1), 中(2) and come out ordered by
        // that number: 例, 中, 大.
        EXPECT_EQ(it->second, c.text) << c.what;
    }
}

TEST(Export, AFailingExporterStopsTheSeriesAndKeepsWhatWasWritten) {
    TempDir db("db");
    Exporter e;
    // The dish statement fails: its table is gone.
    e.Run(Database(db, std::string(kTwoProjects) + "INSERT INTO Area VALUES ('1', '大厅', '01');"
                                                   "INSERT INTO Room VALUES ('R1', '1号台', '1', 4);"
                                                   "INSERT INTO MakeMode VALUES ('01', '清蒸', NULL);"
                                                   "DROP TABLE DishPrice;"));
    EXPECT_TRUE(e.dm().Failed);
    EXPECT_NE(e.dm().FailReason.find("DishPrice"), std::string::npos) << e.dm().FailReason;
    auto files = e.Files();
    files.erase("sock.xml");
    std::vector<std::string> names;
    // The map is ordered by name, so this is alphabetical order, not the order in which the files
    // were written.
    for (const auto& [name, text] : files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"area.xml", "piddata.xml", "room.xml"}));
    // The file saved last before the failure is in place and on the list too.
    ASSERT_GT(e.dm().WrittenFiles->Count(), 0);
    // room.xml is the last file written before the failing dish exporter, yet it is both on disk
    // and on the list.
    EXPECT_EQ((*e.dm().WrittenFiles)[e.dm().WrittenFiles->Count() - 1], "room.xml");
    // Nothing half-written is left behind.
    menvaro::TSearchRec rec;
    // FindFirst returns nonzero when nothing matches, so this asserts that no *.tmp file is left.
    EXPECT_NE(menvaro::FindFirst(e.out() + "*.tmp", menvaro::faAnyFile, rec), 0);
    menvaro::FindClose(rec);
}

TEST(Export, MissingSetMealTablesFailNothing) {
    TempDir db("db");
    Exporter e;
    // Snack_3 is dropped while calldish gets a row, so the exporter after the set meals shows the
    // series goes on.
    e.Run(Database(db, std::string(kTwoProjects) + "DROP TABLE Snack_3; INSERT INTO calldish VALUES (1, '叫起');"));
    EXPECT_FALSE(e.dm().Failed) << e.dm().FailReason;
    const auto files = e.Files();
    EXPECT_EQ(files.count("snackdish.xml"), 0u);
    // A missing set-meal table is neither a failure nor an empty table: the file is neither
    // written nor listed as empty.
    EXPECT_EQ(e.dm().EmptyFiles->IndexOf("snackdish.xml"), -1);
    EXPECT_EQ(files.at("calltype.xml"), "<CallType><C1>叫起</C1></CallType>\r\n");
}

// The statements read ahead are those the exporters open after the
// projects', in their order (a text out of turn is read when it is opened,
// only without the gain).
TEST(Export, TheStatementsReadAheadAreThoseOfTheExportersInTheirOrder) {
    TempDir db("db");
    Exporter e;
    // The SQL literal 'O''K' stores O'K. The ids handed to HandheldStatements are already doubled,
    // as they stand inside the statements' literals.
    e.Run(Database(db, kTwoProjects + std::string("INSERT INTO dishproject VALUES ('O''K', 1, 'x', NULL, NULL);")));
    ASSERT_FALSE(e.dm().Failed) << e.dm().FailReason;
    std::vector<std::string> expected;
    for (const auto& s : menvaro::demo::HandheldStatements({"01", "02", "O''K"})) expected.push_back(s.sql);
    // The first statement, the projects' own, is dropped, because it is run before the project ids
    // exist and is not read ahead.
    expected.erase(expected.begin());
    EXPECT_EQ(e.dm().StatementsAfterProjects(), expected);
}

TEST(Export, AQuoteInAProjectIdentifierIsDoubledInTheStatements) {
    TempDir db("db");
    Exporter e;
    e.Run(Database(db,
                   "INSERT INTO dishproject VALUES ('A''', 1, '引号', NULL, NULL);"
                   "INSERT INTO Dishlist VALUES ('A''', 'D1', '菜', NULL, NULL, '1', 'T', '01', 'C', 0, 1, 0);"
                   "INSERT INTO DishPrice VALUES ('A''', 'D1', '例', 1, 10, NULL);"));
    EXPECT_FALSE(e.dm().Failed) << e.dm().FailReason;
    const auto files = e.Files();
    EXPECT_EQ(files.at("piddata.xml"), "<PidData><P1 No=\"A'\">引号</P1></PidData>\r\n");
    // Exactly one of the two spellings must exist, so either naming passes but both or neither
    // fail.
    EXPECT_EQ(files.count("urgentdish A'.xml") + files.count("urgentdishA'.xml"), 1u);
    // Every single quote is doubled, including several in one text.
    EXPECT_EQ(QuotedSqlText("O'Neil's"), "O''Neil''s");
}

TEST(Export, AnIdentifierThatCannotNameAFileFailsTheBuildAndSaysWhich) {
    // In SQL a backslash is an ordinary character, so "a\\\\" stores two backslashes and "\\t"
    // stores a backslash and a t. The empty id is refused as well.
    for (const char* id : {"/", "..", "a\\\\", "\\t", "a:", ""}) {
        TempDir db("db");
        Exporter e;
        e.Run(Database(db, std::string("INSERT INTO dishproject VALUES ('") + id +
                               "', 1, 'X', NULL, NULL);"
                               "INSERT INTO Area VALUES ('1', '大厅', NULL);"));
        EXPECT_TRUE(e.dm().Failed) << id;
        EXPECT_NE(e.dm().FailReason.find("不能用作文件名"), std::string::npos) << e.dm().FailReason;
        EXPECT_TRUE(e.Files().empty() || e.Files().count("piddata.xml") == 0) << id;
        // area.xml does not depend on the projects and would be written after piddata.xml. Its
        // absence shows the build stops at the bad identifier.
        EXPECT_EQ(e.Files().count("area.xml"), 0u) << id;
    }
    // A trailing space and a dot inside the id pass, but an id of spaces only, or "." and "..",
    // fails.
    for (const char* good : {"01", "A'", "餐", "x.y", "1 "}) EXPECT_TRUE(IsSafeProjectId(good)) << good;
    for (const char* bad : {"", "  ", ".", "..", "a/b", "a\\b", "a\x01", "a?", "a*", "a|b", "<", ">", "\""})
        EXPECT_FALSE(IsSafeProjectId(bad)) << bad;
}

TEST(Export, IdentifiersThatDifferOnlyInLetterCaseFailTheBuildAndAreNamed) {
    // The handheld's folder takes "dishaa.xml" and "dishAA.xml" for one name.
    TempDir db("db");
    Exporter e;
    e.Run(Database(db,
                   "INSERT INTO dishproject VALUES ('AA', 1, '大写', NULL, NULL);"
                   "INSERT INTO dishproject VALUES ('aa', 2, '小写', NULL, NULL);"
                   "INSERT INTO Area VALUES ('1', '大厅', NULL);"));
    EXPECT_TRUE(e.dm().Failed);
    // Both identifiers are named in the one message, in the order of the rows.
    EXPECT_EQ(e.dm().FailReason, "菜谱项目编号 \"AA\" 和 \"aa\" 只有大小写不同,在PDA上是同一个文件名");
    // The clash is found before anything is written, so not even piddata.xml exists.
    EXPECT_TRUE(e.Files().empty());
}

TEST(Export, EachBuildStartsWithAnEmptyProjectList) {
    TempDir db("db");
    Exporter e;
    const std::string folder = Database(db, kTwoProjects);
    e.Run(folder);
    // The second run on the same Exporter must not append to the first run's lists.
    e.Run(folder);
    EXPECT_EQ(Names(*e.dm().ProjectIds), (std::vector<std::string>{"01", "02"}));
    // 26 is the length of the empty-file list of EmptyTablesWriteNoFileAndNameEveryOneOfThem, the
    // same two projects: a second run adds no duplicates.
    EXPECT_EQ(e.dm().EmptyFiles->Count(), 26);  // each name once
}

TEST(GroupKeys, TheOutermostChangedLevelOpens) {
    // Three levels are kept. FirstOpened returns the index of the outermost level whose key
    // differs from the previous row, or 3 when none does.
    TGroupKeys keys(3);
    // Nothing came before, so everything opens from level 0.
    EXPECT_EQ(keys.FirstOpened({"1", "a", "x"}), 0u);  // the first row opens every level
    EXPECT_EQ(keys.FirstOpened({"1", "a", "x"}), 3u);
    // Only the innermost key changed, from x to y, so level 2 opens.
    EXPECT_EQ(keys.FirstOpened({"1", "a", "y"}), 2u);
    EXPECT_EQ(keys.FirstOpened({"1", "b", "y"}), 1u);
    EXPECT_EQ(keys.FirstOpened({"2", "b", "y"}), 0u);  // inner keys repeat, the outer one changed
    EXPECT_EQ(keys.FirstOpened({"2", "B", "y"}), 1u);  // case matters
}

namespace {

// What a build makes of awkward but real data: the files it writes (as
// UTF-8 text; "-" for a file it must not write) or the reason it fails.
struct DataCase {
    const char* what;
    std::string rows;
    std::vector<std::pair<std::string, std::string>> files;
    // Each part must occur somewhere in the failure reason. When the list is empty, the build must
    // not fail at all.
    std::vector<std::string> reasonHolds;  // empty: the build succeeds
};

// One dish D1 in project 01, whose second-to-last flag is set. In the first data case this puts D1
// into urgentdish01.xml.
const char* const kDish01 =
    "INSERT INTO prodtype VALUES ('1', '热菜', 1);"
    "INSERT INTO category VALUES ('01', '川菜', 1);"
    "INSERT INTO Dishlist VALUES ('01', 'D1', '鱼', NULL, 'Y', '1', '热菜', '01', '川菜', 0, 1, 0);"
    "INSERT INTO DishPrice VALUES ('01', 'D1', '例', 1, 10, NULL);";

// The project and the Snack_2 and Snack_3 rows are shared. Each money case adds its own Snack_1
// row, so only the value under test changes.
const std::string kSnackTables =
    "INSERT INTO dishproject VALUES ('01', 1, 'P', NULL, NULL);"
    "INSERT INTO Snack_2 VALUES ('X', '1', '主菜', 1);"
    "INSERT INTO Snack_3 VALUES ('X', '9', '鱼', '例', 12, 1);";

std::vector<DataCase> DataCases() {
    return {
        {"a project with a row for each of its times is built once, both names listed",
         std::string("INSERT INTO dishproject VALUES ('01', 1, '午市', NULL, NULL);"
                     "INSERT INTO dishproject VALUES ('01', 2, '晚市', NULL, NULL);") +
             kDish01,
         {{"piddata.xml", "<PidData><P1 No=\"01\">午市</P1><P2 No=\"01\">晚市</P2></PidData>\r\n"},
          {"urgentdish01.xml",
           "<UrgentDish><Dish DishNo=\"D1\"><DishNo>D1</DishNo><CustomNo/><DishName>鱼</DishName>"
           "<DishSpell>Y</DishSpell><DishUnit><DishUnitName>例</DishUnitName></DishUnit></Dish></UrgentDish>\r\n"}},
         {}},
        {"an identifier shorter than its char column finds its rows, stored padded or not",
         "INSERT INTO dishproject VALUES ('2', 1, '外卖', NULL, NULL);"
         "INSERT INTO Dishlist VALUES ('2', 'D1', '鱼', NULL, 'Y', '1', '热菜', '01', '川菜', 0, 1, 1);"
         "INSERT INTO DishPrice VALUES ('2', 'D1', '例', 1, 10, NULL);"
         "INSERT INTO Dishlist VALUES ('2 ', 'D2', '虾', NULL, 'Z', '1', '热菜', '01', '川菜', 1, 0, 0);"
         "INSERT INTO DishPrice VALUES ('2 ', 'D2', '例', 1, 10, NULL);"
         "INSERT INTO LimitSale VALUES ('2', 'D1', '例', 5);",
         {{"piddata.xml", "<PidData><P1 No=\"2 \">外卖</P1></PidData>\r\n"},
          {"urgentdish2 .xml",
           "<UrgentDish><Dish DishNo=\"D1\"><DishNo>D1</DishNo><CustomNo/><DishName>鱼</DishName>"
           "<DishSpell>Y</DishSpell><DishUnit><DishUnitName>例</DishUnitName></DishUnit></Dish></UrgentDish>\r\n"},
          {"limitdish2 .xml",
           "<LimitDish><Dish DishNo=\"D1\"><DishNo>D1</DishNo><CustomNo/><DishName>鱼</DishName>"
           "<DishSpell>Y</DishSpell><DishUnit><DishUnitName>例</DishUnitName></DishUnit></Dish></LimitDish>\r\n"},
          {"guqingdish2 .xml",
           "<GuqingDish><Dish DishNo=\"D1\"><DishNo>D1</DishNo><CustomNo/><DishName>鱼</DishName>"
           "<DishSpell>Y</DishSpell><DishUnit><DishUnitName>例</DishUnitName></DishUnit></Dish></GuqingDish>\r\n"},
          {"optionaldish2 .xml",
           "<OptionalDish><Dish DishNo=\"D2\"><DishNo>D2</DishNo><CustomNo/><DishName>虾</DishName>"
           "<DishSpell>Z</DishSpell><DishUnit><DishUnitName>例</DishUnitName></DishUnit></Dish></OptionalDish>\r\n"}},
         {}},
        {"a set meal's money that is no number fails the build",
         kSnackTables + "INSERT INTO Snack_1 VALUES ('1', '套餐', '12元');",
         {{"snackdish.xml", "-"}},
         {"SumMoney1", "Snack_1", "第1行", "12元"}},
        {"a set meal's money held as a blob fails the build",
         kSnackTables + "INSERT INTO Snack_1 VALUES ('1', '套餐', x'0102');",
         {{"snackdish.xml", "-"}},
         {"SumMoney1", "Snack_1"}},
        {"a set meal's money that is infinite fails the build",
         kSnackTables + "INSERT INTO Snack_1 VALUES ('1', '套餐', 1e999);",
         {{"snackdish.xml", "-"}},
         {"SumMoney1", "Inf"}},
        {"a code GBK cannot write fails the build, naming table, column and row",
         "INSERT INTO MakeMode VALUES ('01', '清蒸', NULL);"
         "INSERT INTO MakeMode VALUES ('😀', '红烧', NULL);",
         {{"makemode.xml", "-"}},
         {"生成 makemode.xml 时,MakeMode 表的 MakeModeNo 列(查询结果第 2 行)的编号 \"😀\" 含有GBK不能表示的字符"}},
        {"a project identifier GBK cannot write names no file",
         "INSERT INTO dishproject VALUES ('😀', 1, 'P', NULL, NULL);",
         {{"piddata.xml", "-"}},
         {"dishproject 表的 ProjectID 列(查询结果第 1 行)"}},
        {"a plain text GBK cannot write keeps its question marks",
         "INSERT INTO MakeMode VALUES ('01', '😀�', NULL);",
         {{"makemode.xml", "<MakeMode><M1 MakeModeNo=\"01\">?\?\?</M1></MakeMode>\r\n"}},
         {}},
        {"a value that is no UTF-8 text is named with its place",
         "INSERT INTO Facture VALUES ('1', '炒', NULL);"
         "INSERT INTO Facture VALUES ('2', CAST(x'e782ff' AS TEXT), NULL);",
         {{"zuofa.xml", "-"}},
         {"生成 zuofa.xml 时,Facture 表的 FName 列(查询结果第 2 行)的值不能写入PDA的文件：", "UTF-8"}},
        {"a character XML cannot hold is named with its place",
         "INSERT INTO Facture VALUES ('1', '炒', 'a' || char(1));",
         {{"zuofa.xml", "-"}},
         {"生成 zuofa.xml 时,Facture 表的 OName 列(查询结果第 1 行)的值不能写入PDA的文件：", "U+0001"}},
    };
}

}  // namespace

TEST(Export, AwkwardDataGivesWhatTheDatabaseMeansOrANamedFailure) {
    for (const DataCase& c : DataCases()) {
        TempDir db("db");
        Exporter e;
        e.Run(Database(db, c.rows));
        // Failed must match exactly: a case with no expected reason must succeed, and any case
        // with one must fail.
        EXPECT_EQ(e.dm().Failed, !c.reasonHolds.empty()) << c.what << ": " << e.dm().FailReason;
        for (const std::string& part : c.reasonHolds)
            EXPECT_NE(e.dm().FailReason.find(part), std::string::npos) << c.what << ": " << e.dm().FailReason;
        const auto files = e.Files();
        for (const auto& [name, text] : c.files) {
            // "-" marks a file the build must not write, not one with that text.
            if (text == "-") {
                EXPECT_EQ(files.count(name), 0u) << c.what << ": " << name;
                continue;
            }
            ASSERT_EQ(files.count(name), 1u) << c.what << ": " << name;
            EXPECT_EQ(files.at(name), text) << c.what << ": " << name;
        }
    }
}

// A damaged page of a set-meal table is no missing table: the build fails
// and the handheld keeps nothing stale as if it were new.
TEST(Export, ADamagedSetMealTableFailsTheBuild) {
    TempDir db("db");
    // BEGIN and COMMIT keep the 390 extra Snack_3 rows in one transaction; they give the table
    // enough rows that its root page matters.
    std::string rows = "BEGIN;" + kSnackTables + "INSERT INTO Snack_1 VALUES ('1', '套餐', 68);";
    for (int i = 10; i < 400; ++i)
        rows += "INSERT INTO Snack_3 VALUES ('X', '" + std::to_string(i) + "', '菜" + std::to_string(i) +
                "', '例', 12, 1);";
    const std::string folder = Database(db, rows + "COMMIT;");
    const std::string file = folder + "Velkoranth.db";
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        // The statement is prepared from fixed SQL, so its result is not checked; the step's
        // assertion catches a failure.
        sqlite3_prepare_v2(raw, "select rootpage from sqlite_master where name = 'Snack_3'", -1, &s, nullptr);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        const int page = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        // The connection is closed before the file is written, so SQLite holds no cached copy of
        // the page.
        sqlite3_close(raw);
        // The table's root page overwritten with what no page holds.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        // Pages are numbered from 1, and the offset assumes a page size of 4096 bytes, SQLite's
        // default.
        f.seekp(static_cast<std::streamoff>(page - 1) * 4096);
        // The root page is filled with one repeated byte so that SQLite cannot read it as any kind
        // of page.
        const std::string junk(4096, '\x7f');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    Exporter e;
    e.Run(folder);
    EXPECT_TRUE(e.dm().Failed);
    // "malformed" comes from SQLite's own error text for a damaged database file, which the reason
    // passes on.
    EXPECT_NE(e.dm().FailReason.find("malformed"), std::string::npos) << e.dm().FailReason;
    EXPECT_EQ(e.Files().count("snackdish.xml"), 0u);
}

// A writer committing all the time while a build runs: every file of the
// build holds one and the same of its states.
TEST(Export, OneBuildReadsOneStateOfTheDatabase) {
    TempDir db("db");
    // WAL mode lets the writer commit while a build holds its read transaction; each build keeps
    // reading the snapshot it began with.
    std::string rows = "PRAGMA journal_mode = wal; BEGIN;";
    for (int i = 1; i <= 200; ++i) {
        const std::string n = std::to_string(i);
        rows += "INSERT INTO Area VALUES ('" + n + "', 'v0', NULL);INSERT INTO calldish VALUES (" + n + ", 'v0');";
    }
    const std::string folder = Database(db, rows + "COMMIT;");
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    std::thread writer([&] {
        sqlite3* w = nullptr;
        sqlite3_open((folder + "Velkoranth.db").c_str(), &w);
        // The timeout makes a commit wait for the checkpoint or lock instead of failing at once. A
        // commit that still fails is only not counted.
        sqlite3_busy_timeout(w, 5000);
        sqlite3_exec(w, "pragma synchronous = off", nullptr, nullptr, nullptr);
        for (int v = 1; !stop; ++v) {
            const std::string s = "'v" + std::to_string(v) + "'";
            // Both tables change in one transaction, so any single snapshot shows the same version
            // in both files.
            if (sqlite3_exec(w, ("begin; update Area set AreaName = " + s + "; update calldish set CallDishType = " + s +
                                 "; commit")
                                    .c_str(),
                             nullptr, nullptr, nullptr) == SQLITE_OK)
                ++commits;
        }
        sqlite3_close(w);
    });
    while (commits < 3) std::this_thread::yield();
    for (int build = 0; build < 5; ++build) {
        Exporter e;
        e.Run(folder);
        ASSERT_FALSE(e.dm().Failed) << e.dm().FailReason;
        const auto files = e.Files();
        const std::string& area = files.at("area.xml");
        const std::string& calls = files.at("calltype.xml");
        // 6 is the length of "<Name>". The version is the text of the first area name, which every
        // other row must repeat.
        const std::size_t at = area.find("<Name>") + 6;
        const std::string version = area.substr(at, area.find('<', at) - at);
        // Every row of both files in that state.
        EXPECT_EQ(Count(area, "<Name>" + version + "</Name>"), 200u) << build;
        EXPECT_EQ(Count(calls, ">" + version + "</C"), 200u) << build << " " << version;
    }
    stop = true;
    writer.join();
}

namespace {

// 3,000 dishes of one unit in each of two projects: far more rows than are
// read ahead of the exporters, so the reading is still on its way to the
// next statements when an exporter walks one.
std::string ManyDishes() {
    // The recursive CTE yields i = 1 to 3000. The cross join with the two project ids makes 6000
    // Dishlist rows, and DishPrice gets one unit for each.
    return std::string(kTwoProjects) +
           "INSERT INTO prodtype VALUES ('1', '热菜', 1);"
           "INSERT INTO category VALUES ('01', '川菜', 1);"
           "INSERT INTO Area VALUES ('1', '大厅', '01');"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
           " INSERT INTO Dishlist SELECT p, printf('D%05d', i), '菜' || i, NULL, printf('S%05d', i),"
           " '1', '热菜', '01', '川菜', 0, 0, 0 FROM n, (SELECT '01' AS p UNION ALL SELECT '02');"
           "INSERT INTO DishPrice SELECT ProjectID, DishNo, '例', 1, 10, NULL FROM Dishlist;";
}

bool WriterCanCommit(const std::string& folder, const std::string& sql) {
    // No busy timeout is set, so a read lock the build still holds makes the commit fail at once
    // instead of waiting.
    sqlite3* w = nullptr;
    const bool opened = sqlite3_open((folder + "Velkoranth.db").c_str(), &w) == SQLITE_OK;
    const bool done = opened && sqlite3_exec(w, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(w);
    return done;
}

bool TemporariesLeft(const std::string& folder) {
    menvaro::TSearchRec rec;
    // faHidden also finds temporaries whose names start with a dot.
    const bool found = menvaro::FindFirst(folder + "*.tmp", menvaro::faAnyFile | menvaro::faHidden, rec) == 0;
    menvaro::FindClose(rec);
    return found;
}

}  // namespace

// A failure of the statement being walked, or of an exporter, while the
// statements after it are being read: the build fails with that reason, the
// reading and the read transaction end with it (a writer commits at once),
// and the next build on the same connection reads afresh.
TEST(Export, AFailureWhileTheNextStatementsAreReadEndsTheReadingAndTheTransaction) {
    struct Case {
        const char* what;
        const char* fault;
        const char* repair;
        const char* reasonHolds;
    };
    const Case cases[] = {
        {"a price the export cannot read, far into the set meals' rows",
         "INSERT INTO Snack_1 VALUES ('1', '套餐', 68);"
         "INSERT INTO Snack_2 VALUES ('X', '1', '主菜', 1);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
         " INSERT INTO Snack_3 SELECT 'X', printf('%05d', i), '鱼', '例', CASE i WHEN 2500 THEN '12元' ELSE 12 END, 1"
         " FROM n;",
         "UPDATE Snack_3 SET SnackPrice3 = 12;", "第2500行的列\"SnackPrice3\"（Snack_3.SnackPrice3）的值\"12元\"不是金额"},
        {"an area's key GBK cannot hold, while the dishes are read ahead", "UPDATE Area SET AreaNo = '😀';",
         "UPDATE Area SET AreaNo = '1';", "GBK不能表示"},
    };
    for (const Case& c : cases) {
        TempDir db("db");
        const std::string folder = Database(db, ManyDishes() + c.fault);
        Exporter e;
        e.Run(folder);
        EXPECT_TRUE(e.dm().Failed) << c.what;
        EXPECT_NE(e.dm().FailReason.find(c.reasonHolds), std::string::npos) << c.what << ": " << e.dm().FailReason;
        EXPECT_FALSE(TemporariesLeft(e.out())) << c.what;
        // The repair is committed from another connection while the connection of the failed build
        // is still open.
        EXPECT_TRUE(WriterCanCommit(folder, c.repair)) << c.what;

        // The second build reuses the same connection, with a null argument, after the repair.
        e.dm().ExportAll(nullptr);
        ASSERT_FALSE(e.dm().Failed) << c.what << ": " << e.dm().FailReason;
        const auto files = e.Files();
        for (const char* name : {"dish01.xml", "dish02.xml"})
            EXPECT_EQ(Count(files.at(name), "<DishUnitName>例</DishUnitName>"), 3000u) << c.what << ": " << name;
    }
}

// A file that cannot be saved (a folder under its name, a write past the
// file-size limit) fails the build with its own reason, also when the next
// exporter fails while the file is being written; the files saved before it
// stay, and nothing half-written is left.
TEST(Export, AFileThatCannotBeSavedFailsTheBuildWithItsOwnReason) {
    struct Case {
        const char* what;
        const char* blocked;  // made a folder
        rlim_t sizeLimit;     // 0: none
        const char* later;    // makes the next exporter fail
        const char* reasonHolds;
        std::vector<std::string> written;  // in the order of the build
    };
    const Case cases[] = {
        {"a folder under the name", "area.xml", 0, "DROP TABLE Room;", "area.xml\". Is a directory", {"piddata.xml"}},
        {"the file-size limit", nullptr, 64 * 1024,
         "", "dish01.xml\". File too large",
         {"piddata.xml", "area.xml"}},
    };
    for (const Case& c : cases) {
        TempDir db("db");
        const std::string folder = Database(db, ManyDishes() + c.later);
        Exporter e;
        if (c.blocked) menvaro::ForceDirectories(e.out() + c.blocked);
        struct rlimit before {};
        getrlimit(RLIMIT_FSIZE, &before);
        // Past the limit the kernel sends SIGXFSZ, whose default ends the process. Ignored, the
        // write fails with EFBIG instead, as in the updater's main.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.sizeLimit) {
            struct rlimit limited = before;
            limited.rlim_cur = c.sizeLimit;
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        e.Run(folder);
        // Both the limit and the handler are restored right after the run, before any assertion.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_TRUE(e.dm().Failed) << c.what;
        EXPECT_NE(e.dm().FailReason.find(c.reasonHolds), std::string::npos) << c.what << ": " << e.dm().FailReason;
        std::vector<std::string> listed = Names(*e.dm().WrittenFiles);
        // sock.xml depends on this machine's address, so it is removed before the lists are
        // compared.
        listed.erase(std::remove(listed.begin(), listed.end(), "sock.xml"), listed.end());
        EXPECT_EQ(listed, c.written) << c.what;
        auto files = e.Files();
        files.erase("sock.xml");
        std::vector<std::string> names;
        for (const auto& [name, text] : files) names.push_back(name);
        std::vector<std::string> expected = c.written;
        // The names read from the map are in alphabetical order, so the expected list in build
        // order is sorted to match.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << c.what;
        EXPECT_FALSE(TemporariesLeft(e.out())) << c.what;
    }
}
