// Rows know their place after every kind of insertion and removal; a list filled row by
// row only renumbers the rows that moved.
#include "ui/UIList.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ui;

namespace {

void ExpectIndexed(CListUI& list) {
    for (int i = 0; i < list.GetCount(); ++i)
        ASSERT_EQ(dynamic_cast<IListItemUI*>(list.GetItemAt(i))->GetIndex(), i) << "row " << i;
}

CListLabelElementUI* Row(const char* text) {
    auto* row = new CListLabelElementUI;
    row->SetText(text);
    return row;
}

TEST(ListIndex, RowsAreNumberedAfterAppendInsertAndRemove) {
    auto list = std::make_unique<CListUI>();
    for (int i = 0; i < 5000; ++i) list->Add(Row("r"));
    ExpectIndexed(*list);
    ASSERT_TRUE(list->SelectItem(10));
    list->AddAt(Row("front"), 0);
    list->AddAt(Row("middle"), 2500);
    ExpectIndexed(*list);
    EXPECT_EQ(list->GetCurSel(), 11) << "the selection moves with its row";
    EXPECT_EQ(list->GetItemAt(0)->GetText(), "front");
    list->Remove(list->GetItemAt(0));
    ASSERT_EQ(list->GetItemAt(2499)->GetText(), "middle");
    list->Remove(list->GetItemAt(2499));
    ExpectIndexed(*list);
    EXPECT_EQ(list->GetCurSel(), 10);
    EXPECT_EQ(list->GetCount(), 5000);
}

} // namespace
