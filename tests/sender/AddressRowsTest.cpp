/*
 * Exercises the row list behind an address selection: texts with check marks that are added,
 * removed, reordered and cleared. The sender's own address is passed in by the caller and is the
 * one row that deletion and clearing must spare.
 */
#include "QStringPrint.h"
#include "sender/AddressRows.h"

#include <gtest/gtest.h>

namespace {
// Builds the rows directly, without add and its checks, and with each one checked.
TAddressRows Rows(std::initializer_list<const char*> texts)
{
    TAddressRows r;
    for (const char* t : texts) r.rows.append({QString::fromUtf8(t), true});
    return r;
}

TEST(AddressRows, AddRefusesBlanksAndDuplicates)
{
    TAddressRows r = Rows({"a@example.jp"});
    // Blanks around the text are cut before the comparison, so this is the row already there.
    EXPECT_FALSE(r.add("  a@example.jp "));
    EXPECT_FALSE(r.add("   "));
    EXPECT_FALSE(r.add(QStringLiteral("　")));
    EXPECT_TRUE(r.add(" b@example.jp "));
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.rows[1].text, "b@example.jp");
    EXPECT_FALSE(r.rows[1].checked);
}

TEST(AddressRows, DeleteKeepsTheSendersOwnRow)
{
    TAddressRows r = Rows({"me@example.jp", "a@example.jp"});
    QString refusal;
    EXPECT_FALSE(r.remove(-1, "me@example.jp", &refusal));  // no selection: the first row
    EXPECT_EQ(refusal, kMyAddressUndeletable);
    EXPECT_TRUE(r.remove(1, "me@example.jp", &refusal));
    EXPECT_EQ(r.lines(), QStringList{"me@example.jp"});
    TAddressRows empty;
    // With no rows, index 0 is out of range, and the refusal pointer may be null.
    EXPECT_FALSE(empty.remove(0, "", nullptr));
}

TEST(AddressRows, MoveCarriesTheCheckMarkAndStopsAtTheEnds)
{
    TAddressRows r = Rows({"a", "b", "c"});
    r.rows[2].checked = false;
    // Returns the row's new index; at either end the index comes back unchanged.
    EXPECT_EQ(r.move(2, true), 1);
    EXPECT_EQ(r.lines(), (QStringList{"a", "c", "b"}));
    EXPECT_FALSE(r.rows[1].checked);
    EXPECT_EQ(r.move(0, true), 0);
    EXPECT_EQ(r.move(2, false), 2);
    EXPECT_EQ(r.move(-1, false), 1);  // no selection: the first row
}

TEST(AddressRows, ClearLeavesOnlyTheSender)
{
    TAddressRows r = Rows({"a", "me@example.jp", "b"});
    r.clearKeeping("me@example.jp");
    EXPECT_EQ(r.lines(), QStringList{"me@example.jp"});
    // An empty sender matches no row, so nothing is kept.
    r.clearKeeping("");
    EXPECT_TRUE(r.rows.isEmpty());
    r.setLines({"x", "", "y"}, true);
    EXPECT_EQ(r.lines(), (QStringList{"x", "y"}));
    EXPECT_TRUE(r.anyUnchecked());
    r.setAllChecked(true);
    EXPECT_FALSE(r.anyUnchecked());
}
} // namespace
