// Documents taken out of the one being built and saved on the saver's
// threads: the same bytes as a save in place, put in place in order, and
// the first failure raised by a later save or by Finish, with nothing left
// half-written and nothing after it put in place.
#include "xml/DocumentSaver.h"

#include <gtest/gtest.h>

#include "base/Files.h"
#include "testsupport/TempDir.h"

using namespace menvaro;

namespace {

// A document of `rows` numbered elements with Chinese texts and attributes.
void Build(DOMDocument& doc, int rows) {
    doc.loadXML("");
    DOMElement root = doc.appendChild(doc.createElement("CateDish"));
    for (int i = 0; i < rows; ++i) {
        DOMElement d = doc.createElement("D" + std::to_string(i));
        d.setText("鱼香肉丝 & " + std::to_string(i) + "\n");
        d.setAttribute("No", Variant(std::to_string(i)));
        root.appendChild(d);
    }
}

std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> names;
    TSearchRec rec;
    for (int r = FindFirst(folder + ".*", faHidden, rec); r == 0; r = FindNext(rec))
        if (!(rec.Attr & faDirectory)) names.push_back(rec.Name);
    FindClose(rec);
    return names;
}

}  // namespace

TEST(DocumentSaver, ADetachedDocumentSavesWhatTheDocumentHeldAndLeavesItEmpty) {
    DOMDocument doc;
    Build(doc, 3);
    DOMElement root = doc.documentElement();
    const std::string gbk = doc.fileText(TEncoding::GBK), xml = doc.xml();

    DOMDocument taken = doc.detach();
    EXPECT_EQ(taken.fileText(TEncoding::GBK), gbk);
    EXPECT_EQ(taken.xml(), xml);
    EXPECT_EQ(doc.xml(), "");
    EXPECT_TRUE(doc.documentElement().IsNull());
    // Handles into the tree that left raise, as after clearing.
    EXPECT_THROW(root.setAttribute("x", Variant("1")), EXMLError);
    // Both go on alone.
    Build(doc, 1);
    EXPECT_EQ(doc.xml(), "<CateDish><D0 No=\"0\">鱼香肉丝 &amp; 0\n</D0></CateDish>\r\n");
    EXPECT_EQ(taken.xml(), xml);
}

TEST(DocumentSaver, FilesAreTheBytesOfASaveInPlaceOneAfterTheOther) {
    const test::TempDir temp("saver");
    TDocumentSaver saver;
    DOMDocument doc;
    std::vector<std::string> expected;
    for (int rows : {2000, 0, 5, 3000}) {
        Build(doc, rows);
        expected.push_back(doc.fileText(TEncoding::GBK));
        // As an exporter's: a handle of this thread lives on while the tree is saved.
        const DOMElement root = doc.documentElement();
        saver.Save(doc.detach(), temp.path() + "f" + std::to_string(expected.size()) + ".xml", TEncoding::GBK);
        EXPECT_EQ(doc.xml(), "");
        EXPECT_THROW(root.nodeName(), EXMLError);
    }
    saver.Finish();
    saver.Finish();  // nothing in hand: nothing to do
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        paths.push_back(temp.path() + "f" + std::to_string(i + 1) + ".xml");
        EXPECT_EQ(ReadFileBytes(paths.back()), expected[i]) << i;
    }
    EXPECT_EQ(saver.TakeWritten(), paths);
    EXPECT_TRUE(saver.TakeWritten().empty());
    EXPECT_TRUE(Leftovers(temp.path()).empty());
}

TEST(DocumentSaver, AFailureIsRaisedOnceByTheNextSaveOrFinishAndLeavesNothingBehind) {
    const test::TempDir temp("saverfail");
    const std::string missing = temp.path() + "missing/";
    TDocumentSaver saver;
    DOMDocument doc;

    // Raised by Finish, naming the file.
    Build(doc, 10);
    saver.Save(doc.detach(), missing + "a.xml", TEncoding::GBK);
    try {
        saver.Finish();
        ADD_FAILURE() << "no failure";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string(e.what()).find(missing + "a.xml"), std::string::npos) << e.what();
    }
    saver.Finish();  // told once

    // Raised by the next save, which then starts nothing.
    Build(doc, 10);
    saver.Save(doc.detach(), missing + "b.xml", TEncoding::GBK);
    Build(doc, 10);
    EXPECT_THROW(saver.Save(doc.detach(), temp.path() + "c.xml", TEncoding::GBK), EFCreateError);
    saver.Finish();
    EXPECT_FALSE(FileExists(temp.path() + "c.xml"));

    // A failure after the temporary file was written (a folder under the
    // file's name) removes it.
    ForceDirectories(temp.path() + "d.xml");
    Build(doc, 10);
    saver.Save(doc.detach(), temp.path() + "d.xml", TEncoding::GBK);
    EXPECT_THROW(saver.Finish(), EWriteError);
    EXPECT_TRUE(DirectoryExists(temp.path() + "d.xml"));
    EXPECT_TRUE(Leftovers(temp.path()).empty());
}

// A file that cannot be put in place (a folder under its name) while the
// files after it are written: its failure is raised once, by a later save
// or by Finish; none of the files after it is put in place or left behind,
// those before it are, and the next save starts anew.
TEST(DocumentSaver, AFileThatFailsInPlaceKeepsEveryLaterFileOut) {
    const test::TempDir temp("saverlater");
    ForceDirectories(temp.path() + "b.xml");
    TDocumentSaver saver;
    DOMDocument doc;
    std::string told;
    try {
        for (const char* name : {"a.xml", "b.xml", "c.xml", "d.xml", "e.xml"}) {
            Build(doc, 2000);
            saver.Save(doc.detach(), temp.path() + name, TEncoding::GBK);
        }
        saver.Finish();
    } catch (const EWriteError& e) {
        told = e.what();
    }
    EXPECT_NE(told.find(temp.path() + "b.xml"), std::string::npos) << told;
    saver.Finish();  // told once
    EXPECT_EQ(saver.TakeWritten(), std::vector<std::string>{temp.path() + "a.xml"});
    EXPECT_TRUE(FileExists(temp.path() + "a.xml"));
    EXPECT_TRUE(DirectoryExists(temp.path() + "b.xml"));
    for (const char* name : {"c.xml", "d.xml", "e.xml"}) EXPECT_FALSE(FileExists(temp.path() + name)) << name;
    EXPECT_TRUE(Leftovers(temp.path()).empty());

    Build(doc, 5);
    saver.Save(doc.detach(), temp.path() + "c.xml", TEncoding::GBK);
    saver.Finish();
    EXPECT_TRUE(FileExists(temp.path() + "c.xml"));
}
