/*
 * Builds the handheld's XML data files from the product database. BuildData opens the connection,
 * shows the busy window and runs ExportAll inside it. ExportAll exports the project list first,
 * then the other files, all within one transaction, while the query reads later statements ahead.
 * Each exporter runs a statement through OpenQuery, fills a fresh tree from NewDocument, reads
 * fields through Value or Key, and hands the tree to a background saver. FinishSaving waits for
 * the saver and fills WrittenFiles; OpenQuery fills EmptyFiles for statements with no rows.
 * Failures are caught in ExportAll and kept in Failed and FailReason.
 */
#include "uDM.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/CodePage.h"
#include "base/Files.h"
#include "base/ScopeGuard.h"
#include "base/Strings.h"
#include "classes/ClassBuilder.h"
#include "data/FieldConvert.h"
#include "dbadmin/ProductStatements.h"
#include "untProgressBar.h"

namespace pelgrane {

namespace product = dbadmin::product;

// The shared module instance; it stays nullptr until something assigns it.
TDM* DM = nullptr;

// Registers adoCon, qryPublic and the two event handlers by name with the class system.
MENVARO_CLASS_INFO(TDM){MENVARO_PUBLISHED_FIELDS(adoCon, qryPublic)
                            MENVARO_PUBLISHED_METHODS(DataModuleCreate, DataModuleDestroy)}

TDM::TDM(TComponent* owner)
    : TDataModule(owner) {}

// Async fetch lets the engine keep reading rows while the exporters build documents. The four
// owned objects exist only between this handler and DataModuleDestroy.
void TDM::DataModuleCreate(TObject*) {
    // The engine reads the statements' rows while the exporters make the
    // documents of those that came (see ExportAll).
    qryPublic->SetExecuteOptions({TExecuteOption::eoAsyncFetch});
    XmlDoc = std::make_unique<DOMDocument>();
    ProjectIds = std::make_unique<TStringList>();
    EmptyFiles = std::make_unique<TStringList>();
    WrittenFiles = std::make_unique<TStringList>();
}

void TDM::DataModuleDestroy(TObject*) {
    if (ProjectIds) ProjectIds->Clear();
    ProjectIds.reset();
    XmlDoc.reset();
    if (EmptyFiles) EmptyFiles->Clear();
    EmptyFiles.reset();
    WrittenFiles.reset();
}

// The guard hides the busy window on every way out, including a throw from adoCon->Open. The
// connection is reopened on every call, so a changed connection string takes effect. The result is
// false either when no busy window could be made or when ExportAll set Failed.
bool TDM::BuildData(const std::string& ConnStr, const std::string& Folder) {
    ScopeGuard hide([] { HideProgress(); });
    EmptyFiles->Clear();
    WrittenFiles->Clear();
    OutputFolder = Folder;
    NoProgressWindow = false;
    adoCon->Close();
    adoCon->SetConnectionString(ConnStr);
    adoCon->Open();
    // Without the busy window nothing is exported: that is no success, and
    // the window's own message has said why.
    if (!ShowProgress()) {
        NoProgressWindow = true;
        return false;
    }
    SetProgressCaption("正在生成资料,请稍候....");
    RunWithProgress(TNotifyEvent::Bind<&TDM::ExportAll>(this));
    return !Failed;
}

// The lists are reset here as well as in BuildData, because this is the job that fills them.
void TDM::ExportAll(TObject*) {
    Failed = false;
    FailReason.clear();
    EmptyFiles->Clear();
    WrittenFiles->Clear();
    ProjectIds->Clear();
    try {
        // Every file from one state of the database, whatever others commit
        // meanwhile.
        adoCon->BeginTrans();
        // The projects come first: the per-project statements, and the files named after each
        // project, need ProjectIds filled.
        ExportProjects();
        // Each statement is read while the files before it are made.
        qryPublic->ReadAhead(StatementsAfterProjects());
        ExportServerSocket();
        ExportAreas();
        ExportRooms();
        ExportDishes();
        ExportUrgentDishes();
        ExportLimitDishes();
        ExportMakeModes();
        ExportDishMakeModes();
        ExportCatsups();
        ExportDishCatsups();
        ExportRequests();
        ExportDishRequests();
        ExportMaterials();
        ExportPingUnits();
        ExportZuoFa();
        ExportGuqingDishes();
        ExportOptionalDishes();
        ExportSnacks();
        ExportCallTypes();
        ExportWeightDishes();
        ExportProdPositions();
        ExportMachineNames();
    } catch (const std::exception& e) {
        Failed = true;
        FailReason = FailureText(e);
        // The rest is not read.
        qryPublic->Close();
        qryPublic->ReadAhead({});
    }
    // Only read: how the transaction ends changes nothing. Ended before the
    // last files reach the disk, so that no writer waits for them.
    try {
        if (adoCon->InTransaction()) adoCon->RollbackTrans();
    } catch (const std::exception&) {
    }
    // The files written before a failure stay. Where a file saved before it
    // failed as well, that failure came first: it is told.
    try {
        FinishSaving();
    } catch (const std::exception& saving) {
        Failed = true;
        FailReason = saving.what();
    }
}

// Follows the product statements' order after the first one, which is the projects statement. Each
// per-project statement is repeated once per identifier in ProjectIds, in list order, with the
// identifier's quotes doubled.
std::vector<std::string> TDM::StatementsAfterProjects() const {
    std::vector<std::string> texts;
    for (const dbadmin::TProductStatement* s : dbadmin::ProductStatements().subspan(1)) {
        if (!s->PerProject()) {
            texts.emplace_back(s->Sql);
            continue;
        }
        for (const std::string& project : *ProjectIds) texts.push_back(s->For(QuotedSqlText(project)));
    }
    return texts;
}

// ---- the common pattern ----

bool TDM::OpenQuery(const std::string& sql, const std::string& fileName) {
    // The cached fields point into the previous query's field objects, so they are dropped before
    // the query is replaced. queryFile_ is kept for WhereIs.
    fieldsByName_.clear();
    queryFile_ = fileName;
    qryPublic->Close();
    qryPublic->SQL()->SetText(sql);
    qryPublic->Open();
    if (!qryPublic->IsEmpty()) return true;
    // No file; an older file of that name stays where it is.
    EmptyFiles->Add(fileName);
    return false;
}

DOMElement TDM::NewDocument(const char* root) {
    // Loading an empty text discards the previous tree, so every document starts with only its
    // root.
    XmlDoc->loadXML("");
    return XmlDoc->appendChild(XmlDoc->createElement(root));
}

void TDM::SaveDocument(const std::string& fileName) {
    // The bytes a string list of the xml text would save, made straight
    // from the tree on the saver's thread, while this one reads and builds
    // the next document; the tree's memory goes once its bytes are made.
    saver_.Save(XmlDoc->detach(), OutputFolder + fileName, TEncoding::GBK);
}

void TDM::FinishSaving() {
    // The files in place are listed, also when a later one failed.
    ScopeGuard list([this] {
        for (const std::string& path : saver_.TakeWritten()) WrittenFiles->Add(ExtractFileName(path));
    });
    saver_.Finish();
}

const std::string& TDM::Value(const char* field) {
    // The exporters name their fields by literals: the same pointer is the same name.
    FieldText* f = nullptr;
    // Looked up once per query and field; afterwards each row only refreshes the cached text.
    for (const auto& known : fieldsByName_)
        if (known->name == field) {
            f = known.get();
            break;
        }
    if (!f)
        f = fieldsByName_.emplace_back(std::make_unique<FieldText>(FieldText{field, &qryPublic->FieldByName(field), {}}))
                .get();
    // The field's AsString, in the string this field had before.
    AssignValueString(f->text, qryPublic->CurrentValue(f->field->Index()), f->field->DataType());
    // The reference is to the cached string, which the next Value call for the same field
    // overwrites. That is why the grouping exporters copy the keys they keep across rows.
    return f->text;
}

const std::string& TDM::Key(const char* field) {
    const std::string& value = Value(field);
    // A key GBK cannot hold would arrive on the handheld altered and match nothing there, so the
    // build stops. Invalid UTF-8 is left to the document, which refuses it, and FailureText
    // reports that case.
    if (!FitsGbk(value) && IsValidUtf8(value))
        throw EConvertError(WhereIs(qryPublic->FieldByName(field)) + "的编号 \"" + value +
                            "\" 含有GBK不能表示的字符,在PDA上会变成\"?\",找不到这个编号");
    return value;
}

// Uses the field's origin when it has one: for example, "Dish.DishNo" splits at the last dot into
// table Dish and column DishNo. Otherwise only the field name is given. The row number comes from
// the query's current record.
std::string TDM::WhereIs(const TField& field) const {
    std::string place = "生成 " + queryFile_ + " 时,";
    const std::string& origin = field.Origin();
    const std::size_t dot = origin.rfind('.');
    if (dot != std::string::npos)
        place += origin.substr(0, dot) + " 表的 " + origin.substr(dot + 1) + " 列";
    else
        place += field.FieldName() + " 列";
    return place + "(查询结果第 " + std::to_string(qryPublic->RecNo()) + " 行)";
}

std::string TDM::FailureText(const std::exception& e) {
    // A value of the current row that the document refuses (bytes that are
    // no UTF-8 text, a character XML cannot hold) is named with its place.
    if (!dynamic_cast<const EXMLError*>(&e) || !qryPublic->Active() || qryPublic->Eof()) return e.what();
    DOMDocument scratch;
    DOMElement probe = scratch.createElement("probe");
    for (const auto& f : fieldsByName_) {
        try {
            probe.setText(f->text);
        } catch (const EXMLError&) {
            return WhereIs(*f->field) + "的值不能写入PDA的文件：" + e.what();
        }
    }
    return e.what();
}

// True as soon as any one of the three set-meal tables is absent. The names are compared without
// regard to case.
bool TDM::SetMealTablesMissing() {
    TStringList tables;
    adoCon->GetTableNames(tables);
    for (const char* wanted : {"Snack_1", "Snack_2", "Snack_3"})
        if (std::none_of(tables.begin(), tables.end(), [&](const std::string& t) { return SameText(t, wanted); }))
            return true;
    return false;
}

namespace {

// For example, Numbered("P", 3) gives "P3".
std::string Numbered(const char* prefix, int n) { return prefix + std::to_string(n); }

DOMElement Child(const DOMElement& parent, const std::string& name, const std::string& text = std::string()) {
    DOMElement e;
    AddChildElement(parent, name, text, e);
    return e;
}

}  // namespace

// Rows are numbered from 1 under the root, with textField as each element's text. Each attribute
// reads its field through Key or Value, as its key member selects.
void TDM::ExportFlat(const char* fileName, const std::string& sql, const char* root, const char* prefix,
                     const char* textField, std::initializer_list<TAttribute> attributes) {
    if (!OpenQuery(sql, fileName)) return;
    DOMElement top = NewDocument(root);
    int n = 0;
    for (qryPublic->First(); !qryPublic->Eof(); qryPublic->Next()) {
        DOMElement e = Child(top, Numbered(prefix, ++n), Value(textField));
        for (const TAttribute& a : attributes) e.setAttribute(a.name, a.key ? Key(a.field) : Value(a.field));
    }
    SaveDocument(fileName);
}

// Numbering restarts for each dish group. Grouping compares each row only with the row before it,
// so a dish whose rows are not adjacent gets a second group.
void TDM::ExportGroupedOnDish(const char* fileName, const std::string& sql, const char* root, const char* rowPrefix,
                              const char* textField, const char* attrName, const char* attrField) {
    if (!OpenQuery(sql, fileName)) return;
    DOMElement top = NewDocument(root);
    TGroupKeys keys(1);
    DOMElement group;
    int n = 0;
    for (qryPublic->First(); !qryPublic->Eof(); qryPublic->Next()) {
        const std::string dish = Key("DishNo");
        if (keys.FirstOpened({dish}) == 0) {
            group = Child(top, "DishNo");
            group.setAttribute("DishNo", dish);
            n = 0;
        }
        Child(group, Numbered(rowPrefix, ++n), Value(textField)).setAttribute(attrName, Key(attrField));
    }
    SaveDocument(fileName);
}

// For example, prefix "dish" with project "01" gives "dish01.xml". A project with no rows is
// skipped, and OpenQuery has already listed its name in EmptyFiles.
void TDM::ExportPerProject(const char* prefix, const dbadmin::TProductStatement& statement,
                           void (TDM::*rows)(DOMElement& root), const char* root) {
    for (const std::string& project : *ProjectIds) {
        const std::string fileName = prefix + project + ".xml";
        if (!OpenQuery(statement.For(QuotedSqlText(project)), fileName)) continue;
        DOMElement top = NewDocument(root);
        (this->*rows)(top);
        SaveDocument(fileName);
    }
}

// The dish layout of the urgent, limit, sold-out and optional files.
void TDM::DishLayoutRows(DOMElement& root) {
    // One Dish element per run of rows with the same DishNo, holding one DishUnitName per row.
    TGroupKeys keys(1);
    DOMElement units;
    for (qryPublic->First(); !qryPublic->Eof(); qryPublic->Next()) {
        const std::string dish = Key("DishNo");
        if (keys.FirstOpened({dish}) == 0) {
            DOMElement d = Child(root, "Dish");
            d.setAttribute("DishNo", dish);
            Child(d, "DishNo", dish);
            Child(d, "CustomNo", Key("CustomDishNo"));
            Child(d, "DishName", Value("DishName"));
            Child(d, "DishSpell", Value("DishSpell"));
            units = Child(d, "DishUnit");
        }
        Child(units, "DishUnitName", Value("DishUnit"));
    }
}

void TDM::DishRows(DOMElement& root) {
    // FirstOpened returns the first level whose key changed, and every level from there down opens
    // a new element. For example, previous keys (T1, C1, D1) followed by (T1, C2, D5) give 1,
    // which opens a new Cate and Dish under the same ProdType.
    TGroupKeys keys(3);
    DOMElement prodType, cate, units;
    for (qryPublic->First(); !qryPublic->Eof(); qryPublic->Next()) {
        const std::string typeNo = Key("ProdTypeNo"), cateNo = Key("CateNo"), dishNo = Key("DishNo");
        const std::size_t opened = keys.FirstOpened({typeNo, cateNo, dishNo});
        if (opened <= 0) {
            prodType = Child(root, "ProdType");
            prodType.setAttribute("ProdTypeNo", typeNo);
            Child(prodType, "ProdTypeName", Value("ProdTypeName"));
        }
        if (opened <= 1) {
            cate = Child(prodType, "Cate");
            cate.setAttribute("CateaNo", cateNo);
            Child(cate, "CateName", Value("CateName"));
        }
        if (opened <= 2) {
            DOMElement d = Child(cate, "Dish");
            d.setAttribute("DishNo", dishNo);
            Child(d, "DishNo", dishNo);
            Child(d, "CustomNo", Key("CustomDishNo"));
            Child(d, "DishName", Value("DishName"));
            Child(d, "DishSpell", Value("dishSpell"));
            units = Child(d, "DishUnit");
        }
        Child(units, "DishUnitName", Value("DishUnit"));
    }
}

// ---- the 23 exporters ----

void TDM::ExportProjects() {
    const char* fileName = "piddata.xml";
    DOMElement top = NewDocument("PidData");
    // The tree is made before the query, but with no rows nothing is saved and the name goes to
    // EmptyFiles.
    if (!OpenQuery(std::string(product::Projects.Sql), fileName)) return;
    int n = 0;
    for (qryPublic->First(); !qryPublic->Eof(); qryPublic->Next()) {
        const std::string id = Key("ProjectID");
        // The identifier becomes part of file names here and on the handheld.
        if (!IsSafeProjectId(id)) throw EConvertError("菜谱项目编号 \"" + id + "\" 不能用作文件名");
        // A project has a row for each of its times, with a name each: its
        // files are built once. The handheld's folder does not tell letter
        // case apart: "dishaa.xml" and "dishAA.xml" would be one file there.
        bool known = false;
        // Identical identifiers mean the same project again. An identifier that differs only in
        // case stops the build; the loop ends at the first identical one.
        for (const std::string& other : *ProjectIds) {
            known = other == id;
            if (known) break;
            if (SameText(other, id))
                throw EConvertError("菜谱项目编号 \"" + other + "\" 和 \"" + id + "\" 只有大小写不同,在PDA上是同一个文件名");
        }
        // Every row gets its own P element, but its identifier enters ProjectIds only once.
        Child(top, Numbered("P", ++n), Value("ProjectName")).setAttribute("No", id);
        if (!known) ProjectIds->Add(id);
    }
    SaveDocument(fileName);
}

void TDM::ExportServerSocket() {
    std::string address;
    GetLocalIPAddress(address);
    // With no usable address, no sock.xml is written. The name is not added to EmptyFiles either,
    // because no query ran.
    if (address.empty()) return;
    DOMElement top = NewDocument("Server");
    Child(top, "name", address);
    Child(top, "port", "5001");
    SaveDocument("sock.xml");
}

void TDM::ExportAreas() {
    const char* fileName = "area.xml";
    DOMElement top = NewDocument("Area");
    if (!OpenQuery(std::string(product::Areas.Sql), fileName)) return;
    int n = 0;
    for (qryPublic->First(); !qryPublic->Eof(); qryPublic->Next()) {
        DOMElement a = Child(top, Numbered("A", ++n));
        a.setAttribute("No", Key("AreaNo"));
        Child(a, "Name", Value("AreaName"));
        Child(a, "Pid", Key("ProjectID"));
    }
    SaveDocument(fileName);
}

void TDM::ExportRooms() {
    const char* fileName = "room.xml";
    DOMElement top = NewDocument("RoomUpdate");
    if (!OpenQuery(std::string(product::Rooms.Sql), fileName)) return;
    TGroupKeys keys(1);
    DOMElement area;
    // One Area element per run of rows with the same AreaNo, holding one Room per row.
    for (qryPublic->First(); !qryPublic->Eof(); qryPublic->Next()) {
        const std::string areaNo = Key("AreaNo");
        if (keys.FirstOpened({areaNo}) == 0) {
            area = Child(top, "Area");
            Child(area, "ANo", areaNo);
            Child(area, "APid", Key("ProjectID"));
            Child(area, "AName", Value("AreaName"));
        }
        DOMElement room = Child(area, "Room");
        Child(room, "RNo", Key("RoomNo"));
        Child(room, "RName", Value("RoomName"));
    }
    SaveDocument(fileName);
}

void TDM::ExportDishes() { ExportPerProject("dish", product::Dishes, &TDM::DishRows, "CateDish"); }

void TDM::ExportUrgentDishes() {
    ExportPerProject("urgentdish", product::UrgentDishes, &TDM::DishLayoutRows, "UrgentDish");
}

void TDM::ExportLimitDishes() { ExportPerProject("limitdish", product::LimitDishes, &TDM::DishLayoutRows, "LimitDish"); }

// The "select *" statements give the columns the shared list names.
void TDM::ExportMakeModes() {
    const dbadmin::TProductStatement& s = product::MakeModes;
    // The first column gives each element's text, and the second gives the MakeModeNo attribute,
    // read as a key.
    ExportFlat("makemode.xml", std::string(s.Sql), "MakeMode", "M", s.Columns[0], {{"MakeModeNo", s.Columns[1]}});
}

void TDM::ExportDishMakeModes() {
    ExportGroupedOnDish("dishmakemode.xml", std::string(product::DishMakeModes.Sql), "MakeMode", "M", "MakeModeName",
                        "MakeModeNo", "MakeModeNo");
}

void TDM::ExportCatsups() {
    const dbadmin::TProductStatement& s = product::Catsups;
    ExportFlat("catsup.xml", std::string(s.Sql), "CatsUp", "C", s.Columns[0], {{"CatsUpNo", s.Columns[1]}});
}

void TDM::ExportDishCatsups() {
    ExportGroupedOnDish("dishcatsup.xml", std::string(product::DishCatsups.Sql), "DishCatsUp", "C", "CatsupName",
                        "CatsUpNo", "CatsupNo");
}

void TDM::ExportRequests() {
    const dbadmin::TProductStatement& s = product::Requests;
    ExportFlat("request.xml", std::string(s.Sql), "Request", "C", s.Columns[0], {{"RequestNo", s.Columns[1]}});
}

void TDM::ExportDishRequests() {
    ExportGroupedOnDish("dishrequest.xml", std::string(product::DishRequests.Sql), "DishRequest", "R", "RequestName",
                        "RequestNo", "RequestNo");
}

void TDM::ExportMaterials() {
    const char* fileName = "material.xml";
    if (!OpenQuery(std::string(product::Materials.Sql), fileName)) return;
    DOMElement top = NewDocument("Material");
    TGroupKeys keys(1);
    DOMElement group;
    int n = 0;
    for (qryPublic->First(); !qryPublic->Eof(); qryPublic->Next()) {
        const std::string type = Key("MTNo");
        if (keys.FirstOpened({type}) == 0) {
            group = Child(top, "MM");
            Child(group, "NName", Value("MTName")).setAttribute("No", type);
            n = 0;
        }
        Child(group, Numbered("D", ++n), Value("MDName")).setAttribute("No", Key("MDNo"));
    }
    SaveDocument(fileName);
}

void TDM::ExportPingUnits() {
    ExportFlat("pingunit.xml", std::string(product::PingUnits.Sql), "PingUnit", "P", "PCUnitName", {});
}

void TDM::ExportZuoFa() {
    // The third member false makes OName a plain value, so it is spared the GBK key check.
    ExportFlat("zuofa.xml", std::string(product::ZuoFa.Sql), "ZuoFa", "F", "FName",
               {{"No", "FNo"}, {"OName", "OName", false}});
}

void TDM::ExportGuqingDishes() {
    ExportPerProject("guqingdish", product::GuqingDishes, &TDM::DishLayoutRows, "GuqingDish");
}

void TDM::ExportOptionalDishes() {
    ExportPerProject("optionaldish", product::OptionalDishes, &TDM::DishLayoutRows, "OptionalDish");
}

void TDM::ExportSnacks() {
    const char* fileName = "snackdish.xml";
    // The set meals are optional: a database without their tables writes no
    // file and fails nothing. Any other failure fails the build, as every
    // other file's does: the handheld must not keep last week's set meals.
    try {
        if (!OpenQuery(std::string(product::Snacks.Sql), fileName)) return;
    } catch (const EDatabaseError&) {
        if (SetMealTablesMissing()) return;
        // Set-meal tables are present, so the database error is real and fails the build.
        throw;
    }
    DOMElement top = NewDocument("SnackDish");
    TGroupKeys keys(3);
    DOMElement snack, item;
    for (qryPublic->First(); !qryPublic->Eof(); qryPublic->Next()) {
        // Three levels, as in DishRows: set, item inside the set, and dish inside the item.
        const std::string no1 = Key("SnackNo1"), no2 = Key("SnackNo2"), no3 = Key("SnackNo3");
        const std::size_t opened = keys.FirstOpened({no1, no2, no3});
        if (opened <= 0) {
            snack = Child(top, "Snack");
            Child(snack, "No", no1);
            Child(snack, "Name", Value("SnackName1"));
            Child(snack, "Sum", Value("SumMoney1"));
        }
        if (opened <= 1) {
            item = Child(snack, "Item");
            Child(item, "No", no2);
            Child(item, "Name", Value("SnackName2"));
            Child(item, "Sum", Value("SumMoney2"));
        }
        if (opened <= 2) {
            DOMElement dish = Child(item, "Dish");
            Child(dish, "No", no3);
            Child(dish, "Name", Value("SnackName3"));
            Child(dish, "price", Value("SnackPrice3"));
            Child(dish, "Unit", Value("SnackUnit3"));
            Child(dish, "Count", Value("SnackCount3"));
        }
    }
    SaveDocument(fileName);
}

void TDM::ExportCallTypes() {
    ExportFlat("calltype.xml", std::string(product::CallTypes.Sql), "CallType", "C", "CallDishType", {});
}

void TDM::ExportWeightDishes() {
    const char* fileName = "weightdish.xml";
    if (!OpenQuery(std::string(product::WeightDishes.Sql), fileName)) return;
    DOMElement top = NewDocument("WeightDish");
    int n = 0;
    for (qryPublic->First(); !qryPublic->Eof(); qryPublic->Next())
        Child(top, Numbered("WD", ++n), Value("DishName") + "(" + Value("DishUnit") + ")");
    SaveDocument(fileName);
}

void TDM::ExportProdPositions() {
    ExportFlat("prodposi.xml", std::string(product::ProdPositions.Sql), "ProdPosi", "C", "PositionName", {});
}

void TDM::ExportMachineNames() {
    ExportFlat("MachineNameList.xml", std::string(product::MachineNames.Sql),
               "MachineNameList", "M", "MacAliasName", {{"No", "IPAddress"}});
}

// ---- helpers ----

void AddChildElement(const DOMElement& Parent, const std::string& Name, const std::string& Text, DOMElement& Child) {
    // Copying the handle still refers to the same element. The new element is made by the parent's
    // own document and appended there.
    DOMElement parent = Parent;  // a handle: the copy is the same element
    DOMElement e = parent.ownerDocument().createElement(Name);
    e.setText(Text);
    Child = parent.appendChild(e);
}

bool IsSafeProjectId(const std::string& id) {
    // A char column pads an empty identifier with blanks.
    if (Trim(id).empty() || id == "." || id == "..") return false;
    for (char c : id)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
            std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            return false;
    return true;
}

// Only doubles quotes, so "O'K" becomes "O''K"; the enclosing quotes are not added here.
std::string QuotedSqlText(const std::string& id) { return ReplaceAll(id, "'", "''"); }

bool IsDataFileName(std::string_view name) {
    static const char* const fixed[] = {
        "piddata.xml", "sock.xml",     "area.xml",     "room.xml",     "makemode.xml",   "dishmakemode.xml",
        "catsup.xml",  "dishcatsup.xml", "request.xml", "dishrequest.xml", "material.xml", "pingunit.xml",
        "zuofa.xml",   "snackdish.xml", "calltype.xml", "weightdish.xml", "prodposi.xml", "MachineNameList.xml"};
    static const char* const perProject[] = {"dish", "urgentdish", "limitdish", "guqingdish", "optionaldish"};
    // Fixed names must match exactly, including case, so "machinenamelist.xml" is not one.
    for (const char* f : fixed)
        if (name == f) return true;
    if (!name.ends_with(".xml")) return false;
    for (const char* p : perProject)
        if (name.size() > std::string_view(p).size() + 4 && name.starts_with(p)) return true;
    return false;
}

std::size_t TGroupKeys::FirstOpened(std::initializer_list<std::string_view> keys) {
    // The first call reports level 0, so every level opens. After that, a row whose keys all match
    // the previous row returns previous_.size(), meaning nothing opens. Every level's key is
    // stored for the next comparison.
    std::size_t opened = first_ ? 0 : previous_.size();
    std::size_t level = 0;
    for (std::string_view key : keys) {
        if (level >= previous_.size()) break;
        if (opened == previous_.size() && previous_[level] != key) opened = level;
        previous_[level++].assign(key);
    }
    first_ = false;
    return opened;
}

namespace {

bool IsLoopback(const in_addr& a) { return (ntohl(a.s_addr) >> 24) == 127; }

// Gives an empty string when the address cannot be formatted.
std::string Dotted(const in_addr& a) {
    char buf[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &a, buf, sizeof buf) ? std::string(buf) : std::string();
}

std::vector<in_addr> HostAddresses() {
    std::vector<in_addr> found;
    char host[64] = {};
    // The buffer is zeroed and one byte is held back, so the name stays terminated even if
    // truncated.
    if (gethostname(host, sizeof host - 1) != 0) return found;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Asking for stream sockets alone keeps each address from being listed once per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0) return found;
    for (addrinfo* p = list; p; p = p->ai_next) found.push_back(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr);
    freeaddrinfo(list);
    return found;
}

std::vector<in_addr> InterfaceAddresses() {
    std::vector<in_addr> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* p = list; p; p = p->ifa_next) {
        // Only interfaces that are up, carry an IPv4 address and are not loopback are kept.
        if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET || !(p->ifa_flags & IFF_UP)) continue;
        const in_addr a = reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr;
        if (!IsLoopback(a)) found.push_back(a);
    }
    freeifaddrs(list);
    return found;
}

}  // namespace

void GetLocalIPAddress(std::string& Address) {
    Address.clear();
    std::vector<in_addr> addresses = HostAddresses();
    bool onlyLoopback = true;
    // An empty name lookup leaves onlyLoopback true, so the interfaces are tried then as well.
    for (const in_addr& a : addresses) onlyLoopback = onlyLoopback && IsLoopback(a);
    // Many Linux machines resolve their own name to 127.0.1.1: a handheld
    // cannot reach that.
    if (onlyLoopback) addresses = InterfaceAddresses();
    // The last address in the list wins. Address stays empty when the list is empty.
    for (const in_addr& a : addresses) Address = Dotted(a);
}

}  // namespace pelgrane
