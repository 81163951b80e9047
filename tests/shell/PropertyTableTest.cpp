// The property kit: the model over named values, the per-type editors and the item delegate that picks them.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStringList>
#include <QTableView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CellTyping.h"
#include "QtWarningRecorder.h"
#include "shell/TyxDelegateInterface.h"
#include "shell/TyxQItemDelegate.h"
#include "shell/TyxQVariantModel.h"

namespace {
// Checks the property table from the model outwards: first TyxQVariantModel alone, then the editor
// objects made by the factory or directly, then a shown QTableView where TyxQItemDelegate joins
// the two. The row numbers in the tests are positions in rowsOfEveryType(), and column 0 holds the
// name, column 1 the value. A typed text passes through the cell's editor into the model, which
// converts it to the row's type and reports it with dataChangedInRow.
TyxQVariantModelRow row(const char* name, const QVariant& value)
{
    return TyxQVariantModelRow(name, value, true, "tip", "status", "what");
}

// One row per value type the kit distinguishes.
QVector<TyxQVariantModelRow> rowsOfEveryType()
{
    // The order and the number of rows are fixed by the tests, which address them by index and
    // expect eight. The literal decides the type: 7 is stored as int, 7u as uint, 2.5 as double
    // and 1.5f as float, so changing a suffix changes which editor the row gets.
    return {
        row("int", 7),
        row("double", 2.5),
        row("bool", true),
        row("char", QChar('x')),
        row("string", QString("text")),
        row("float", 1.5f),
        row("uint", 7u),
        row("list", QVariantList{1, 2}),
    };
}

// A shown table on the model with the item delegate, as the header table builds it.
struct EditableTable {
    explicit EditableTable(const QVector<TyxQVariantModelRow>& rows) : model(rows, nullptr)
    {
        view.setItemDelegate(delegate);
        view.setModel(&model);
        view.resize(500, 300);
        view.show();
        // An EXPECT, because the ASSERT macros return from the function and so cannot stand in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QWidget* openEditor(int r) { return openCellEditor(view, model.index(r, 1)); }
    // A failed ASSERT leaves only this helper; the calling test runs on and fails again at its own
    // checks.
    void type(int r, const QString& text) { ASSERT_TRUE(typeIntoCell(view, model.index(r, 1), text)); }

    // Declared before the view so that it is destroyed after it, and the view never holds a dead
    // model.
    TyxQVariantModel model;
    QTableView view;
    // Must follow the view, whose address it takes as parent. The view deletes it, so nothing here
    // does.
    TyxQItemDelegate* delegate = new TyxQItemDelegate(&view);
};
}  // namespace

TEST(PropertyModel, ShowsNamesValuesHelpTextsAndHeaders)
{
    TyxQVariantModel model(rowsOfEveryType(), nullptr);
    EXPECT_EQ(model.rowCount(), 8);
    // The count does not depend on the parent: a cell index as parent gives 8 as well.
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 8);
    EXPECT_EQ(model.columnCount(), 2);

    const QModelIndex name = model.index(1, 0);
    const QModelIndex value = model.index(1, 1);
    EXPECT_EQ(model.data(name, Qt::DisplayRole).toString(), "double");
    EXPECT_EQ(model.data(value, Qt::DisplayRole), QVariant(2.5));
    EXPECT_EQ(model.data(value, Qt::ToolTipRole).toString(), "tip");
    EXPECT_EQ(model.data(name, Qt::StatusTipRole).toString(), "status");
    EXPECT_EQ(model.data(value, Qt::WhatsThisRole).toString(), "what");
    // The edit role is answered by nobody: the delegates read the display role.
    EXPECT_FALSE(model.data(value, Qt::EditRole).isValid());
    EXPECT_FALSE(model.data(value, Qt::DecorationRole).isValid());
    EXPECT_FALSE(model.data(value, Qt::SizeHintRole).isValid());
    EXPECT_FALSE(model.data(QModelIndex(), Qt::DisplayRole).isValid());

    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Description");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Value");
    // A section past the two columns gets a name made from its zero-based number.
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Column 2");
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // Only the value column can be edited; an invalid index is merely enabled.
    EXPECT_TRUE(model.flags(value) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(name) & Qt::ItemIsEditable);
    EXPECT_EQ(model.flags(QModelIndex()), Qt::ItemIsEnabled);
}

TEST(PropertyModel, EditsAreConvertedToTheRowTypeOrRefused)
{
    struct Case {
        const char* what;
        int row;
        QVariant input;
        bool accepted;
        QVariant stored;  // the row's value afterwards
    };
    // In each case the input has another type than the row, so an accepted edit shows the
    // conversion: the int 5 on string row 4 is stored as the text "5". A refused edit leaves the
    // starting value, such as 7 on row 0.
    const std::vector<Case> cases = {
        {"digits on an int row", 0, QString("12"), true, QVariant(12)},
        {"letters on an int row", 0, QString("abc"), false, QVariant(7)},
        {"a number text on a double row", 1, QString("-0.25"), true, QVariant(-0.25)},
        {"letters on a double row", 1, QString("x1"), false, QVariant(2.5)},
        {"an int on a string row", 4, QVariant(5), true, QVariant(QString("5"))},
        {"a text on a bool row", 2, QString("false"), true, QVariant(false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new model for each case, so that a refused edit is compared with the starting value
        // and no earlier edit has changed it.
        TyxQVariantModel model(rowsOfEveryType(), nullptr);
        QSignalSpy changedInRow(&model, &TyxQVariantModel::dataChangedInRow);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        EXPECT_EQ(model.setData(model.index(c.row, 1), c.input, Qt::EditRole), c.accepted);
        const QVariant now = model.data(model.index(c.row, 1));
        EXPECT_EQ(now, c.stored);
        // Comparing two QVariants may convert between types, so the text "12" can equal the int
        // 12; the type needs its own check.
        EXPECT_EQ(now.userType(), c.stored.userType());
        // An ASSERT, since at(0) below would read past the end of an empty spy.
        ASSERT_EQ(changedInRow.count(), c.accepted ? 1 : 0);
        EXPECT_EQ(changed.count(), c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(changedInRow.at(0).at(0).toInt(), c.row);
            EXPECT_EQ(changedInRow.at(0).at(1), c.stored);
        }
    }
    TyxQVariantModel model(rowsOfEveryType(), nullptr);
    // An edit needs both the edit role and a valid index; without either it returns false and row
    // 0 keeps its 7.
    EXPECT_FALSE(model.setData(model.index(0, 1), 3, Qt::DisplayRole));
    EXPECT_FALSE(model.setData(QModelIndex(), 3, Qt::EditRole));
    EXPECT_EQ(model.data(model.index(0, 1)), QVariant(7));
}

TEST(PropertyEditors, FactoryPicksTheEditorByType)
{
    TyxDelegateWidgetFactory factory;
    QWidget parent;
    struct Case {
        QVariant::Type type;
        const char* widgetClass;  // null: no editor of the kit
    };
    const std::vector<Case> cases = {
        {QVariant::Bool, "QComboBox"},
        {QVariant::Int, "QSpinBox"},
        {QVariant::Double, "QDoubleSpinBox"},
        {QVariant::Char, "QLineEdit"},
        {QVariant::String, "QLineEdit"},
        {QVariant::Type(QMetaType::Float), nullptr},
        {QVariant::UInt, nullptr},
        {QVariant::List, nullptr},
        {QVariant::Date, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QVariant::typeToName(c.type));
        // The caller owns the returned object, and null is a regular answer that means the kit has
        // no editor for the type.
        std::unique_ptr<TyxDelegateInterface> di(factory.createDelegate(c.type, &parent, QModelIndex()));
        if (!c.widgetClass) {
            EXPECT_EQ(di, nullptr);
            continue;
        }
        ASSERT_NE(di, nullptr);
        QWidget* widget = di->createWidget(&parent);
        ASSERT_NE(widget, nullptr);
        // Compares the exact class name, so a subclass with its own Q_OBJECT would not pass.
        EXPECT_STREQ(widget->metaObject()->className(), c.widgetClass);
        // One widget per editor object, whatever parent a later call names.
        EXPECT_EQ(di->createWidget(nullptr), widget);
        EXPECT_EQ(widget->parentWidget(), &parent);
    }
}

TEST(PropertyEditors, RangesModesAndValues)
{
    QWidget parent;
    {
        // The constructor argument chooses the box: 0 for whole numbers, 1 for real ones, and any
        // other such as the 2 below gives no widget.
        TyxSpinBoxDelegate integer(0);
        auto* box = qobject_cast<QSpinBox*>(integer.createWidget(&parent));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->minimum(), std::numeric_limits<int>::lowest());
        EXPECT_EQ(box->maximum(), std::numeric_limits<int>::max());
        // The lowest int given as text checks the conversion and the lower limit in one step.
        integer.setValue(QVariant(QString("-2147483648")));
        EXPECT_EQ(integer.value(), QVariant(std::numeric_limits<int>::lowest()));
        // value() takes what was typed even before Return.
        box->findChild<QLineEdit*>()->setText("42");
        EXPECT_EQ(integer.value(), QVariant(42));
        // Beyond the 32-bit range the box refuses the text and keeps its value.
        box->findChild<QLineEdit*>()->setText("2147483648");
        EXPECT_EQ(integer.value(), QVariant(42));
    }
    {
        TyxSpinBoxDelegate real(1);
        auto* box = qobject_cast<QDoubleSpinBox*>(real.createWidget(&parent));
        ASSERT_NE(box, nullptr);
        // QDoubleSpinBox rounds to its decimals: with Qt's default of two, 0.001 would become 0.
        EXPECT_EQ(box->decimals(), 10);
        // lowest() and not min(), which for a double is the smallest positive number and would
        // shut out negative values.
        EXPECT_EQ(box->minimum(), std::numeric_limits<double>::lowest());
        EXPECT_EQ(box->maximum(), std::numeric_limits<double>::max());
        real.setValue(-0.25);
        EXPECT_EQ(real.value(), QVariant(-0.25));
    }
    {
        TyxSpinBoxDelegate unknownMode(2);
        EXPECT_EQ(unknownMode.createWidget(&parent), nullptr);
        // value() has to cope with a missing widget and answers with an invalid QVariant.
        EXPECT_FALSE(unknownMode.value().isValid());
    }
    {
        TyxCheckBoxDelegate check;
        auto* combo = qobject_cast<QComboBox*>(check.createWidget(&parent));
        ASSERT_NE(combo, nullptr);
        // "true" comes first, so the index runs opposite to the bool: setting false selects index
        // 1.
        EXPECT_EQ(combo->itemText(0), "true");
        EXPECT_EQ(combo->itemText(1), "false");
        check.setValue(false);
        EXPECT_EQ(combo->currentIndex(), 1);
        EXPECT_EQ(check.value(), QVariant(false));
        check.setValue(QString("true"));
        EXPECT_EQ(check.value(), QVariant(true));
    }
    {
        TyxLineEditDelegate character(false);
        auto* edit = qobject_cast<QLineEdit*>(character.createWidget(&parent));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->maxLength(), 1);
        // An empty field yields a null QChar, still a variant of the character type and not an
        // invalid one.
        EXPECT_EQ(character.value(), QVariant(QChar()));
        character.setValue(QString("q"));
        EXPECT_EQ(character.value(), QVariant(QChar('q')));

        TyxLineEditDelegate text;
        auto* line = qobject_cast<QLineEdit*>(text.createWidget(&parent));
        ASSERT_NE(line, nullptr);
        EXPECT_GT(line->maxLength(), 1);
        text.setValue(3.5);
        EXPECT_EQ(text.value(), QVariant(QString("3.5")));
    }
}

TEST(PropertyDelegate, KitEditorsForItsTypesAndQtsOwnForTheRest)
{
    // QSignalSpy keeps signal arguments as QVariants, so the pointer type is registered by name
    // before the spy is built.
    qRegisterMetaType<TyxDelegateInterface*>("TyxDelegateInterface*");
    EditableTable table(rowsOfEveryType());
    QSignalSpy created(table.delegate, &TyxQItemDelegate::delegateCreated);
    const std::vector<std::pair<int, const char*>> kit = {
        {0, "QSpinBox"}, {1, "QDoubleSpinBox"}, {2, "QComboBox"}, {3, "QLineEdit"}, {4, "QLineEdit"}};
    for (const auto& [r, widgetClass] : kit) {
        SCOPED_TRACE(r);
        QWidget* editor = table.openEditor(r);
        ASSERT_NE(editor, nullptr);
        EXPECT_STREQ(editor->metaObject()->className(), widgetClass);
        table.view.closePersistentEditor(table.model.index(r, 1));
        // Leaves no current cell, so each round opens its editor from the same state.
        table.view.setCurrentIndex(QModelIndex());
    }
    // One signal for each of the five kit editors; the same count after rows 5 to 7 shows that
    // none was sent for them.
    EXPECT_EQ(created.count(), 5);
    for (int r : {5, 6, 7}) {
        SCOPED_TRACE(r);
        QWidget* editor = table.openEditor(r);
        ASSERT_NE(editor, nullptr);
        table.view.setCurrentIndex(QModelIndex());
    }
    EXPECT_EQ(created.count(), 5) << "float, uint and list rows get Qt's own editors";
}

TEST(PropertyDelegate, TypedValuesReachTheModelAndItsOwner)
{
    EditableTable table(rowsOfEveryType());
    QSignalSpy changedInRow(&table.model, &TyxQVariantModel::dataChangedInRow);
    table.type(0, "-17");
    table.type(1, "-0.25");
    // Guards the at() calls below and shows that each typed value is reported once.
    ASSERT_EQ(changedInRow.count(), 2);
    EXPECT_EQ(changedInRow.at(0).at(1), QVariant(-17));
    EXPECT_EQ(changedInRow.at(1).at(1), QVariant(-0.25));
    EXPECT_EQ(table.model.data(table.model.index(0, 1)), QVariant(-17));

    // Letters cannot be typed into a number: the row keeps its value.
    table.type(0, "abc");
    EXPECT_EQ(table.model.data(table.model.index(0, 1)), QVariant(-17));
}

TEST(PropertyDelegate, ReplacingARowsEditorWarnsOnTheSecondEditOnly)
{
    EditableTable table(rowsOfEveryType());
    // Made after the table, so only messages from the edits below are counted.
    QtWarningRecorder warnings;
    table.type(0, "1");
    EXPECT_EQ(warnings.count("[Error] TyxQItemDelegate::catchDelegate"), 0);
    table.type(1, "1");
    EXPECT_EQ(warnings.count("[Error] TyxQItemDelegate::catchDelegate"), 0) << "another row";
    // Row 0 still has the editor object of its first edit, and replacing it warns. The edits 1, 2
    // and 3 on this row thus give 0, 1 and 2 warnings, while row 1 is tracked apart.
    table.type(0, "2");
    EXPECT_EQ(warnings.count("[Error] TyxQItemDelegate::catchDelegate"), 1);
    table.type(0, "3");
    EXPECT_EQ(warnings.count("[Error] TyxQItemDelegate::catchDelegate"), 2);
    EXPECT_EQ(warnings.count("[Error] TyxQItemDelegate::setEditorData"), 0);
    EXPECT_EQ(warnings.count("[Error] TyxQItemDelegate::setModelData"), 0);
    EXPECT_EQ(table.model.data(table.model.index(0, 1)), QVariant(3));
}

TEST(PropertyDelegate, AnEditorThatIsNotTheRowsWidgetIsWarnedAboutAndStillServed)
{
    EditableTable table(rowsOfEveryType());
    QtWarningRecorder warnings;
    QWidget* editor = table.openEditor(0);
    ASSERT_NE(editor, nullptr);
    // A spin box of the right class that the delegate did not create for this row.
    QSpinBox stranger;
    table.delegate->setEditorData(&stranger, table.model.index(0, 1));
    EXPECT_EQ(warnings.count("[Error] TyxQItemDelegate::setEditorData"), 1);
    // The 9 goes into the row's own editor only. The model held 7 and the stranger was never given
    // 9, so finding 9 in the model proves that setModelData read the row's editor and not the
    // widget passed in.
    qobject_cast<QSpinBox*>(editor)->setValue(9);
    table.delegate->setModelData(&stranger, &table.model, table.model.index(0, 1));
    EXPECT_EQ(warnings.count("[Error] TyxQItemDelegate::setModelData"), 1);
    EXPECT_EQ(table.model.data(table.model.index(0, 1)), QVariant(9));
}
