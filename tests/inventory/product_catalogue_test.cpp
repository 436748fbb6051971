// The product catalogue: picking and inserting, the product dialog's required fields and record lock,
// the rename carried into the items (with names that need care in expressions), and the quick list.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "inventory/product_catalogue.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "platform/xbase/settings.h"
#include "tests/inventory/inv_fixture.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

using namespace inventory;

namespace {

// A data directory with a few products and items named after them; the catalogue's dialogs use it
// while it lives.
class Catalogue {
public:
    Catalogue() {
        setProductDataDirectory(dir_.path());
        for (const char* type : {"Printer", "Monitor"})
            add("PRODTYPE.DBF", {{"TYPE", type}});
        for (const char* name : {"Printer", "12\" Monitor", "Zip Drive"})
            add("PRODUCT.DBF", {{"PRODUCT", name}, {"TYPE", "Printer"}, {"PART_NUM", "P-1"}});
        for (const auto& [ws, name] : {std::pair{"18", "Printer"}, std::pair{"18", "Printer Cable"},
                                       std::pair{"19", "printer"}, std::pair{"19", "12\" Monitor"}})
            add("ITEM.DBF", {{"WS_NUM", ws}, {"PRODUCT", name}});
    }
    ~Catalogue() { setProductDataDirectory(QStringLiteral(".\\")); }
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    std::unique_ptr<data::TTable> table(const char* name) {
        auto t = std::make_unique<data::TTable>();
        t->setDatabaseName(dir_.path());
        t->setTableName(QString::fromLatin1(name));
        t->open();
        return t;
    }
    void add(const char* name, std::initializer_list<std::pair<const char*, const char*>> values) {
        auto t = table(name);
        t->append();
        for (const auto& [field, value] : values)
            t->fieldByName(QString::fromLatin1(field))->setAsString(QString::fromUtf8(value));
        t->post();
    }
    QStringList column(const char* name, const char* field) {
        QStringList values;
        auto t = table(name);
        for (t->first(); !t->eof(); t->next())
            values << t->fieldByName(QString::fromLatin1(field))->asString().trimmed();
        return values;
    }
    quint32 productRecord(const QString& name) {
        auto t = table("PRODUCT.DBF");
        for (t->first(); !t->eof(); t->next())
            if (t->fieldByName(QStringLiteral("PRODUCT"))->asString().trimmed() == name)
                return t->recNo();
        return 0;
    }
    static void setField(TfrmAddProduct& f, const char* field, const QString& value) {
        f.tblProduct->fieldByName(QString::fromLatin1(field))->setAsString(value);
    }

    const QString& path() const { return dir_.path(); }

private:
    invfixture::InventoryDirectory dir_;
};

TEST(ProductCatalogue, RenameCarriesIntoItemsOfTheOldNameOnly) {
    struct Case {
        const char* label;
        QString product;
        QString newName;
        bool asked;
        ui::MsgButton answer;
        QStringList items;
    };
    const QStringList untouched{"Laser Printer 5", "Monitor",     "Flatbed Colour Scanner Deluxe",
                                "Keyboard",        "Stray Mouse", "Printer",
                                "Printer Cable",   "printer",     "12\" Monitor"};
    const Case cases[] = {
        {"longer names beginning with the old one are kept",
         "Printer",
         "Laser Printer",
         true,
         ui::mbYes,
         {"Laser Printer 5", "Monitor", "Flatbed Colour Scanner Deluxe", "Keyboard", "Stray Mouse",
          "Laser Printer", "Printer Cable", "Laser Printer", "12\" Monitor"}},
        {"No keeps the items", "Printer", "Laser Printer", true, ui::mbNo, untouched},
        {"a change of letter case asks nothing", "Printer", "PRINTER", false, ui::mbNo, untouched},
        {"a name holding a double quote",
         "12\" Monitor",
         "Wide Monitor",
         true,
         ui::mbYes,
         {"Laser Printer 5", "Monitor", "Flatbed Colour Scanner Deluxe", "Keyboard", "Stray Mouse", "Printer",
          "Printer Cable", "printer", "Wide Monitor"}},
    };
    const xbase::Settings saved = xbase::settings();
    for (const bool exact : {true, false})  // off, "=" also yields longer names beginning with the old one
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            SCOPED_TRACE(exact ? "Exact on" : "Exact off");
            xbase::setExact(exact);
            Catalogue db;
            ScriptedMessages messages;
            if (c.asked) {
                messages.expect(QStringLiteral("Do you want to update related databases?"), c.answer);
                if (c.answer == ui::mbYes)
                    messages.expect(QStringLiteral("Update of related databases complete"));
            }
            ModalDriver driver;
            driver.next<TfrmAddProduct>([&](TfrmAddProduct& f) {
                EXPECT_TRUE(f.btnQuickList->isVisibleTo(&f));
                Catalogue::setField(f, "PRODUCT", c.newName);
                f.btnOK->click();
            });
            EXPECT_TRUE(EditProduct(nullptr, db.productRecord(c.product)));
            EXPECT_TRUE(driver.done());
            EXPECT_TRUE(messages.allAnswered());
            EXPECT_EQ(db.column("ITEM.DBF", "PRODUCT"), c.items);
            EXPECT_NE(db.productRecord(c.newName), 0u);  // the product itself is renamed whatever the answer
        }
    xbase::setSettings(saved);
}

TEST(ProductCatalogue, RenameStopsAtAnItemInUseAndReleasesEverything) {
    Catalogue db;
    auto other = db.table("ITEM.DBF");  // another user holds the second "Printer" item
    for (other->first(); other->fieldByName(QStringLiteral("PRODUCT"))->asString().trimmed() != "printer";)
        other->next();
    other->edit();
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Do you want to update related databases?"), ui::mbYes)
        .expect(QStringLiteral("Record(s) being updated are in use, try later..."));
    ModalDriver driver;
    driver.next<TfrmAddProduct>([](TfrmAddProduct& f) {
        Catalogue::setField(f, "PRODUCT", QStringLiteral("Laser Printer"));
        f.btnOK->click();
    });
    EXPECT_TRUE(EditProduct(nullptr, db.productRecord(QStringLiteral("Printer"))));
    EXPECT_TRUE(messages.allAnswered());
    other->cancel();
    const QStringList items = db.column("ITEM.DBF", "PRODUCT");
    EXPECT_EQ(items.count(QStringLiteral("Laser Printer")) + items.count(QStringLiteral("printer")), 2);
    // No lock is left behind: every item and the product can be edited again.
    auto check = db.table("ITEM.DBF");
    for (check->first(); !check->eof(); check->next()) {
        EXPECT_TRUE(check->tryEdit());
        check->cancel();
    }
    auto products = db.table("PRODUCT.DBF");
    ASSERT_TRUE(products->gotoRecord(db.productRecord(QStringLiteral("Laser Printer"))));
    EXPECT_TRUE(products->tryEdit());
    products->cancel();
}

TEST(ProductCatalogue, EditProductLocksTheRecordUntilTheDialogCloses) {
    Catalogue db;
    const quint32 recno = db.productRecord(QStringLiteral("Zip Drive"));
    {
        auto other = db.table("PRODUCT.DBF");
        ASSERT_TRUE(other->gotoRecord(recno));
        other->edit();
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Record is currently in use. Please try later.."));
        EXPECT_FALSE(EditProduct(nullptr, recno));  // nothing opens
        EXPECT_TRUE(messages.allAnswered());
        other->cancel();
    }
    auto probe = db.table("PRODUCT.DBF");
    ModalDriver driver;
    driver.next<TfrmAddProduct>([&](TfrmAddProduct& f) {
        ASSERT_TRUE(probe->gotoRecord(recno));
        EXPECT_FALSE(probe->tryEdit());  // held while the dialog is open
        Catalogue::setField(f, "PRODUCT", QStringLiteral("Changed"));
        f.btnCancel->click();
    });
    EXPECT_FALSE(EditProduct(nullptr, recno));
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(probe->tryEdit());  // released by Cancel
    EXPECT_EQ(probe->fieldByName(QStringLiteral("PRODUCT"))->asString().trimmed(),
              QStringLiteral("Zip Drive"));
    probe->cancel();
}

TEST(ProductCatalogue, RequiredFieldsKeepTheDialogOpen) {
    Catalogue db;
    const int before = db.column("PRODUCT.DBF", "PRODUCT").size();
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Product is a required field"))
        .expect(QStringLiteral("Type is a required field"));
    ModalDriver driver;
    driver.next<TfrmAddProduct>([](TfrmAddProduct& f) {
        f.btnOK->click();
        EXPECT_TRUE(f.isVisible());
        Catalogue::setField(f, "PRODUCT", QStringLiteral("Tape Drive"));
        f.btnOK->click();
        EXPECT_TRUE(f.isVisible());
        f.btnCancel->click();
    });
    EXPECT_EQ(AddProductRecord(nullptr), 0u);
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(db.column("PRODUCT.DBF", "PRODUCT").size(), before);  // the new record disappeared
}

TEST(ProductCatalogue, PickReturnsTheChosenOrInsertedProduct) {
    struct Case {
        const char* label;
        std::function<void(ModalDriver&)> script;
        bool picked;
        QString name;
        int added;
    };
    const Case cases[] = {
        {"OK takes the first product",
         [](ModalDriver& d) { d.next<TfrmPickProduct>([](TfrmPickProduct& f) { f.btnOK->click(); }); }, true,
         "12\" Monitor", 0},
        {"Cancel picks nothing",
         [](ModalDriver& d) { d.next<TfrmPickProduct>([](TfrmPickProduct& f) { f.btnCancel->click(); }); },
         false, "", 0},
        {"Backspace takes the last character off the search",
         [](ModalDriver& d) {
             d.next<TfrmPickProduct>([](TfrmPickProduct& f) {
                 QTest::keyClicks(f.dbgComponents, QStringLiteral("px"));
                 EXPECT_EQ(f.productName, QStringLiteral("Zip Drive"));
                 QTest::keyClick(f.dbgComponents, Qt::Key_Backspace);
                 EXPECT_EQ(f.dbgComponents->search()->searchText(), QStringLiteral("p"));
                 EXPECT_EQ(f.productName, QStringLiteral("Printer"));
                 f.btnOK->click();
             });
         },
         true, "Printer", 0},
        {"Insert then Cancel picks nothing",
         [](ModalDriver& d) {
             d.next<TfrmPickProduct>([](TfrmPickProduct& f) { f.btnInsert->click(); });
             d.next<TfrmAddProduct>([](TfrmAddProduct& f) { f.btnCancel->click(); });
         },
         false, "", 0},
        {"Insert then OK picks the new product with the caller's vendor",
         [](ModalDriver& d) {
             d.next<TfrmPickProduct>([](TfrmPickProduct& f) { f.btnInsert->click(); });
             d.next<TfrmAddProduct>([](TfrmAddProduct& f) {
                 EXPECT_EQ(f.tblProduct->fieldByName(QStringLiteral("VENDOR"))->asString().trimmed(),
                           "Office Co");
                 f.tblProduct->fieldByName(QStringLiteral("VENDOR"))->setAsString(QString());
                 Catalogue::setField(f, "PRODUCT", QStringLiteral("Tape Drive"));
                 Catalogue::setField(f, "TYPE", QStringLiteral("Printer"));
                 f.btnOK->click();
             });
         },
         true, "Tape Drive", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Catalogue db;
        const int before = db.column("PRODUCT.DBF", "PRODUCT").size();
        ModalDriver driver;
        c.script(driver);
        QString name = QStringLiteral("stale");
        EXPECT_EQ(PickProduct(nullptr, name, QStringLiteral("Office Co")), c.picked);
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(db.column("PRODUCT.DBF", "PRODUCT").size(), before + c.added);
    }
}

TEST(ProductCatalogue, QuickListNamesTheWorkstationsHoldingAProduct) {
    Catalogue db;
    EXPECT_EQ(quickListLine(17, QStringLiteral("Front Desk"), QStringLiteral("X12")),
              QStringLiteral("17    ") + QStringLiteral("  ") +
                  QStringLiteral("Front Desk").leftJustified(30) + QStringLiteral("  Ser# X12"));
    // Workstation 77 does not exist; "Printer Cable" only begins with the name.
    const QStringList lines = quickListLines(db.path(), QStringLiteral("printer"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("18      Alice Abbot")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("19      Abe Brown")));
    EXPECT_EQ(quickListLines(db.path(), QStringLiteral("12\" Monitor")).size(), 1);
    EXPECT_TRUE(quickListLines(db.path(), QStringLiteral("Stray Mouse")).isEmpty());
}

}  // namespace
