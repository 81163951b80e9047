// The MRC header table: 27 header fields shown by row and every accepted edit written straight back.
#include <QHeaderView>
#include <QSpinBox>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CellTyping.h"
#include "krvcore/data/mrcH.h"
#include "shell/MRCHeaderTableView.h"
#include "shell/TyxQItemDelegate.h"
#include "support/LogRecorder.h"

namespace {
// A header with a distinct value in every shown field (and a few that are not shown).
mrcH sampleHeader()
{
    // The braces value-initialise the header, so a field not assigned below holds no leftover
    // stack bytes that the byte comparisons would trip over.
    mrcH h{};
    h.type = mrcH::TILT_SERIES;
    h.nx = 64;
    h.ny = 48;
    h.nz = 61;
    h.mode = 1;
    h.mx = 64;
    h.my = 48;
    h.mz = 61;
    h.xlen = 6.5f;
    h.ylen = 4.75f;
    h.zlen = 6.25f;
    h.alpha = 90.0f;
    h.beta = 91.5f;
    h.gamma = 120.0f;
    h.amin = -32.0f;
    h.amax = 30000.0f;
    h.amean = 12.125f;
    h.nreal = 32;
    // Gives 0.5, 1.0 and so on up to 4.5. Table rows 17 to 25 show these nine values.
    for (int i = 0; i < 9; ++i)
        h.cellBaseVectors[i] = 0.5f * float(i + 1);
    std::strcpy(h.labl, "tilt series of run 7");
    // The table has no row for next (9272 here), type or a_tilt. Their non-zero values let a byte
    // comparison notice an edit that strays into them.
    h.next = 61 * 152;
    h.a_tilt[0] = -60.0f;
    return h;
}

// Shows a view on the caller's header. The view gets the header's address and edits go straight
// into it, so the header must be declared before this object and outlive it.
struct HeaderTable {
    explicit HeaderTable(mrcH& header) : view(&header, nullptr)
    {
        view.resize(520, 700);
        view.show();
        // An EXPECT, because gtest's ASSERT macros return from the function and cannot be used in
        // a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Column 0 holds the description and column 1 the value, so edits and value checks go through
    // column 1.
    QModelIndex value(int row) const { return view.model()->index(row, 1); }
    QVariant shown(int row) const { return view.model()->data(value(row)); }

    MRCHeaderTableView view;
};

// The header bytes, for checks that one edit changed one field and nothing else.
std::vector<unsigned char> bytesOf(const mrcH& h)
{
    // Reading an object through unsigned char is allowed for any type, and it covers the fields
    // without a table row too.
    const auto* p = reinterpret_cast<const unsigned char*>(&h);
    return std::vector<unsigned char>(p, p + sizeof h);
}
}  // namespace

TEST(MRCHeaderTable, ShowsTheTwentySevenFieldsInOrder)
{
    mrcH header = sampleHeader();
    HeaderTable table(header);
    QAbstractItemModel* model = table.view.model();
    // Fatal on purpose: with fewer rows the indexes used below would be invalid and each check
    // would fail for the wrong reason.
    ASSERT_EQ(model->rowCount(), 27);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Description");
    EXPECT_EQ(table.view.horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_NE(qobject_cast<TyxQItemDelegate*>(table.view.itemDelegate()), nullptr);

    struct Row {
        int row;
        const char* name;
        QVariant value;
    };
    // Integer fields are expected as int and float fields as double. The sample floats are exact
    // in binary, so widening 6.5f gives exactly 6.5 and plain equality works.
    const std::vector<Row> rows = {
        {0, "Number of columns", 64},
        {1, "Number of rows", 48},
        {2, "Number of sections", 61},
        {3, "MODE - Types of pixel in image", 1},
        {4, "Number of intervals along X", 64},
        {6, "Number of intervals along Z", 61},
        {7, "XLEN Cell Dimensions (Angstroms)", 6.5},
        {10, "ALPHA \tCell Angles (Degrees)", 90.0},
        {11, "BETA \tCell Angles (Degrees)", 91.5},
        {14, "AMAX \tMaximum density value", 30000.0},
        {15, "AMEAN \tMean density value", 12.125},
        {16, "Number of floats in extended header", 32},
        {17, "cellBaseVectors[0]", 0.5},
        {25, "cellBaseVectors[8]", 4.5},
        {26, "labl", QString("tilt series of run 7")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(model->data(model->index(r.row, 0)).toString(), r.name);
        EXPECT_EQ(table.shown(r.row), r.value);
        // QVariant can compare numbers of different types as equal, 64 and 64.0 for instance, so
        // the stored type is checked on its own.
        EXPECT_EQ(table.shown(r.row).userType(), r.value.userType());
        EXPECT_EQ(model->data(table.value(r.row), Qt::ToolTipRole).toString(), "StatusTip");
        EXPECT_EQ(model->data(table.value(r.row), Qt::StatusTipRole).toString(), "Whassisdas?");
    }
}

TEST(MRCHeaderTable, TypedValuesGoIntoTheirHeaderFieldAndNowhereElse)
{
    struct Case {
        const char* what;
        int row;
        const char* typed;
        std::function<void(mrcH&)> expect;  // the header field as the edit must leave it
    };
    // nreal keeps the low 16 bits as a signed number: 40000 - 65536 = -25536, and 2147483647 ends
    // in sixteen one bits, which is -1. Row 21 is cellBaseVectors[4] because the vectors start at
    // row 17.
    const std::vector<Case> cases = {
        {"mx", 4, "2", [](mrcH& h) { h.mx = 2; }},
        {"mz negative", 6, "-7", [](mrcH& h) { h.mz = -7; }},
        {"a float field", 9, "12.5", [](mrcH& h) { h.zlen = 12.5f; }},
        {"cellBaseVectors[4]", 21, "-0.25", [](mrcH& h) { h.cellBaseVectors[4] = -0.25f; }},
        {"nreal wraps to 16 bits", 16, "40000", [](mrcH& h) { h.nreal = -25536; }},
        {"nreal at the int limit", 16, "2147483647", [](mrcH& h) { h.nreal = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both headers start anew for each case, so an earlier edit cannot hide or cause a
        // difference.
        mrcH header = sampleHeader();
        mrcH expected = sampleHeader();
        c.expect(expected);
        HeaderTable table(header);
        ASSERT_TRUE(typeIntoCell(table.view, table.value(c.row), c.typed));
        EXPECT_EQ(bytesOf(header), bytesOf(expected));
    }
    mrcH header = sampleHeader();
    HeaderTable table(header);
    ASSERT_TRUE(typeIntoCell(table.view, table.value(21), "-0.25"));
    EXPECT_EQ(header.cellBaseVectors[4], -0.25f);
    EXPECT_EQ(table.shown(21), QVariant(-0.25));
}

TEST(MRCHeaderTable, FieldsDescribingTheStoredVoxelsCannotBeEdited)
{
    // Rows 0 to 3 are nx, ny, nz and mode.
    for (int row : {0, 1, 2, 3}) {
        SCOPED_TRACE(row);
        mrcH header = sampleHeader();
        const std::vector<unsigned char> before = bytesOf(header);
        HeaderTable table(header);
        EXPECT_FALSE(typeIntoCell(table.view, table.value(row), "1024"));
        // Not even a change of the model from elsewhere reaches the header.
        table.view.model()->setData(table.value(row), 1024, Qt::EditRole);
        EXPECT_EQ(bytesOf(header), before);
    }
    // The counter-check: the same helper succeeds on row 4, so its refusals above come from the
    // rows and not from the helper.
    mrcH header = sampleHeader();
    HeaderTable table(header);
    EXPECT_TRUE(typeIntoCell(table.view, table.value(4), "3")) << "the first editable row";
}

TEST(MRCHeaderTable, RefusedInputLeavesTheHeaderAlone)
{
    mrcH header = sampleHeader();
    // Taken before the table exists, so a write made while the view is built would show up as
    // well.
    const std::vector<unsigned char> before = bytesOf(header);
    HeaderTable table(header);

    // Letters cannot be typed into an integer row, and the model refuses them when set directly.
    ASSERT_TRUE(typeIntoCell(table.view, table.value(5), "abc"));
    // Typing reports success although the letters never arrive, so the model's own refusal has to
    // be tested by a direct call.
    EXPECT_FALSE(table.view.model()->setData(table.value(5), QString("abc"), Qt::EditRole));
    EXPECT_EQ(table.shown(5), QVariant(48));
    EXPECT_EQ(bytesOf(header), before);

    // A value beyond the float range does not fit the 32-bit field: refused, shown as before.
    LogRecorder log;
    // A 1 with 39 zeros is 1e39. A double can hold it, but the largest float is about 3.4e38. The
    // recorder above must exist before this edit to catch the warning.
    ASSERT_TRUE(typeIntoCell(table.view, table.value(7), "1" + QString(39, '0')));
    EXPECT_EQ(bytesOf(header), before);
    EXPECT_EQ(table.shown(7), QVariant(6.5));
    EXPECT_TRUE(log.contains("XLEN Cell Dimensions (Angstroms) cannot hold", KRV::Warning));
}

TEST(MRCHeaderTable, TheLabelIsShownButNeverWritten)
{
    mrcH header = sampleHeader();
    const std::vector<unsigned char> before = bytesOf(header);
    HeaderTable table(header);
    ASSERT_TRUE(typeIntoCell(table.view, table.value(26), "renamed"));
    // The new text stays in the model, so after this edit the table and the header differ.
    EXPECT_EQ(table.shown(26), QVariant(QString("renamed")));
    EXPECT_EQ(bytesOf(header), before);

    struct Case {
        const char* what;
        std::string labl;  // the label bytes; the rest of the 800 are zero
        QString shown;
    };
    // The first label needs its explicit length of 4, since a string built from the bare literal
    // would end at the leading zero byte. The second fills all 800 bytes, so reading has to stop
    // at the field's end without a terminator.
    const std::vector<Case> cases = {
        {"starting with a zero byte", std::string("\0abc", 4), QString()},
        {"no zero byte in 800", std::string(800, 'q'), QString(800, 'q')},
        {"Latin-1 stays one character a byte", "d\xE9j\xE0", QString::fromLatin1("d\xE9j\xE0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mrcH h = sampleHeader();
        // Clears the sample label first, or its tail would follow a shorter one. memcpy then
        // copies by length, as strcpy would stop at a leading zero.
        std::memset(h.labl, 0, sizeof h.labl);
        std::memcpy(h.labl, c.labl.data(), c.labl.size());
        HeaderTable labelled(h);
        EXPECT_EQ(labelled.shown(26).toString(), c.shown);
    }
}

TEST(MRCHeaderTable, TheViewDeletesItsModel)
{
    mrcH header = sampleHeader();
    // A QPointer turns null when its object is destroyed, so it can be asked after the view is
    // gone.
    QPointer<QAbstractItemModel> model;
    {
        MRCHeaderTableView view(&header, nullptr);
        model = view.model();
        ASSERT_FALSE(model.isNull());
        // Without a parent, Qt's object tree does not delete the model, so its end after the inner
        // scope must come from the view.
        EXPECT_EQ(model->parent(), nullptr);
    }
    EXPECT_TRUE(model.isNull());
}
