// The ADO components as a data module's form resource creates them, and
// their published properties read from and written to form text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "classes/ClassBuilder.h"
#include "classes/DataModule.h"
#include "classes/FormParser.h"
#include "classes/FormReader.h"
#include "classes/FormWriter.h"
#include "data/ADODB.h"
#include "data/MemoryDataSet.h"
#include "testsupport/ErrorMessage.h"
#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"

namespace menvaro {

// The shape of the updater's data module: a connection and one query.
class TDataDM : public TDataModule {
    MENVARO_CLASS(TDataDM, TDataModule)
public:
    explicit TDataDM(TComponent* owner) : TDataModule(owner) {}
    // Left null here; the first test expects Create to have set it to the connection the form
    // resource made, and fails early with ASSERT_NE otherwise.
    TADOConnection* adoCon = nullptr;
    TADOQuery* qryPublic = nullptr;
    bool connectionSetAtCreate = false;
    // Called by name when the module is created; it records whether qryPublic already pointed at
    // adoCon at that moment, which the test then expects to be true.
    void DataModuleCreate(TObject*) { connectionSetAtCreate = qryPublic && qryPublic->Connection() == adoCon; }
};

MENVARO_CLASS_INFO(TDataDM) {
    MENVARO_PUBLISHED_FIELDS(adoCon, qryPublic)
    MENVARO_PUBLISHED_METHODS(DataModuleCreate)
}

// A plain root for form texts read at run time.
class TDataRoot : public TComponent {
    MENVARO_CLASS(TDataRoot, TComponent)
public:
    explicit TDataRoot(TComponent* owner) : TComponent(owner) {}
    // Reports components in index order and skips any whose Owner is not the root passed in, so
    // only components the root owns are handed to proc.
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override {
        for (int i = 0; i < ComponentCount(); ++i)
            if (Components(i)->Owner() == root) proc(Components(i));
    }
};
MENVARO_CLASS_INFO(TDataRoot) {}

namespace {

TEST(DataModuleForm, CreatesTheConnectionAndTheQuery) {
    TOwned<TDataDM> dm(Create<TDataDM>(nullptr));
    ASSERT_NE(dm->adoCon, nullptr);
    ASSERT_NE(dm->qryPublic, nullptr);
    // The class, LoginPrompt, Connected and DesignLeft values all come from the form resource;
    // none is set in the constructor.
    EXPECT_EQ(dm->adoCon->ClassName(), "TADOConnection");
    EXPECT_FALSE(dm->adoCon->LoginPrompt());
    EXPECT_FALSE(dm->adoCon->Connected());
    EXPECT_EQ(dm->qryPublic->Connection(), dm->adoCon);
    EXPECT_TRUE(dm->connectionSetAtCreate);  // references are resolved before OnCreate
    EXPECT_EQ(dm->adoCon->DesignLeft, 24);

    // Used as the updater uses it.
    test::TempDir dir;
    test::MakeDatabase(dir.path() + "Velkoranth.db",
                       "create table Area (AreaNo varchar(4)); insert into Area values ('01');");
    // The connection is closed before its string is changed, and the string points at the
    // Velkoranth.db just made in the temp folder; the Provider, Persist Security Info and User ID
    // parts are accepted alongside it.
    dm->adoCon->Close();
    dm->adoCon->SetConnectionString(
        "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;"
        "Initial Catalog=Velkoranth;Data Source=" +
        dir.path());
    dm->adoCon->Open();
    dm->qryPublic->Close();
    dm->qryPublic->SQL()->SetText("Select AreaNo from Area");
    dm->qryPublic->Open();
    EXPECT_EQ(dm->qryPublic->RecordCount(), 1);
    // The select returns only AreaNo, so the lookup fails, and the message starts with the query's
    // component name.
    EXPECT_EQ(test::ErrorMessage<EDatabaseError>([&] { dm->qryPublic->FieldByName("AreaName"); }),
              "qryPublic: Field 'AreaName' not found");
}

TEST(DataModuleForm, StreamedConnectedAndActiveOpenOnceLoaded) {
    test::TempDir dir;
    test::MakeDatabase(dir.path() + "Velkoranth.db",
                       "create table MakeMode (MakeModeNo varchar(4), MakeModeName varchar(20));"
                       "insert into MakeMode values ('01', '清蒸'); insert into MakeMode values ('02', '红烧');");
    // Active is written in the query's block before its Connection line, so the query cannot open
    // while the text is still being read; the SQL spans two quoted lines.
    const std::string text =
        "object Root: TDataRoot\n"
        "  object adoCon: TADOConnection\n"
        "    ConnectionString = 'Initial Catalog=Velkoranth;Data Source=" +
        dir.path() +
        "'\n"
        "    LoginPrompt = False\n"
        "    Connected = True\n"
        "  end\n"
        "  object qryPublic: TADOQuery\n"
        "    Active = True\n"
        "    Connection = adoCon\n"
        "    SQL.Strings = (\n"
        "      'select * from MakeMode'\n"
        "      'Order by MakeModeNo')\n"
        "  end\n"
        "end\n";
    // A bare root, so the only components are the ones the text creates and names.
    TOwned<TDataRoot> root(Create<TDataRoot>(nullptr));
    ReadComponentText(root.get(), text, "test.form");
    auto* con = dynamic_cast<TADOConnection*>(root->FindComponent("adoCon"));
    auto* qry = dynamic_cast<TADOQuery*>(root->FindComponent("qryPublic"));
    ASSERT_TRUE(con && qry);
    EXPECT_TRUE(con->Connected());
    ASSERT_TRUE(qry->Active());  // set before its connection was: opened in Loaded
    EXPECT_EQ(qry->RecordCount(), 2);
    EXPECT_EQ(qry->FieldByName("MakeModeName").AsString(), "清蒸");

    // Writing the root back must give the same property lines that were read, including the
    // two-line SQL.Strings block with its indentation.
    const std::string written = WriteComponentText(root.get());
    EXPECT_NE(written.find("    LoginPrompt = False\n"), std::string::npos) << written;
    EXPECT_NE(written.find("    Connected = True\n"), std::string::npos) << written;
    EXPECT_NE(written.find("    Connection = adoCon\n"), std::string::npos) << written;
    EXPECT_NE(written.find("    SQL.Strings = (\n      'select * from MakeMode'\n      'Order by MakeModeNo')\n"),
              std::string::npos)
        << written;

    // Freeing the connection first leaves the query closed and unattached.
    con->Free();
    EXPECT_FALSE(qry->Active());
    EXPECT_EQ(qry->Connection(), nullptr);
}

TEST(DataModuleForm, AFailingStreamedConnectionNamesTheEngineError) {
    test::TempDir dir;
    // Nowhere.db does not exist in the empty temp folder, so the streamed Connected = True fails
    // while the text is read, and that error reaches the caller of ReadComponentText.
    const std::string text =
        "object Root: TDataRoot\n"
        "  object adoCon: TADOConnection\n"
        "    ConnectionString = 'Initial Catalog=Nowhere;Data Source=" +
        dir.path() +
        "'\n"
        "    Connected = True\n"
        "  end\n"
        "end\n";
    TOwned<TDataRoot> root(Create<TDataRoot>(nullptr));
    // Only part of the message is checked: the missing file's name with .db added.
    EXPECT_THAT(test::ErrorMessage<Exception>([&] { ReadComponentText(root.get(), text, "test.form"); }),
                ::testing::HasSubstr("中没有文件Nowhere.db"));
}

// TADOQuery has no CommandTimeout the reader accepts, so reading the text raises EFormError
// instead of ignoring the line.
TEST(DataModuleForm, UnknownPropertiesAreFormErrors) {
    TOwned<TDataRoot> root(Create<TDataRoot>(nullptr));
    EXPECT_THROW(ReadComponentText(
                     root.get(), "object Root: TDataRoot\n  object q: TADOQuery\n    CommandTimeout = 30\n  end\nend\n",
                     "bad.form"),
                 EFormError);
}

}  // namespace
}  // namespace menvaro
