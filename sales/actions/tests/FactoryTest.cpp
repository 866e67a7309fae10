// The key layouts read into the key grid, and the action factory's settings for each kind.
#include "ActionFactory.h"
#include "ActionTestFixture.h"
#include "ActionTexts.h"
#include "DocumentActions.h"
#include "LayoutNumbers.h"
#include "LineActions.h"
#include "NavigationActions.h"

#include <QFile>

#include <functional>
#include <set>

namespace {

// Feeds layout text to the factory, either one node through Generate or a whole layout, and
// collects the errors it shows.
class FactoryTest : public ActionTest {
protected:
    // The node is a local that dies on return, so the action may not point into it; the checks
    // read the settings afterwards from the action's own copies.
    std::shared_ptr<OrderAction> Generate(const char* node, bool goToRootPage = false)
    {
        const Root root = KeyLayouts::ReadNode(QString::fromUtf8(node));
        return CashRegisterActions::GenerateActionKS(&root, goToRootPage);
    }
    // The errors shown in the dialog layer (detailed error dialogs), their short texts.
    std::vector<QString> ErrorDialogs() const
    {
        std::vector<QString> texts;
        // Confirmations and lists have no `error` and are passed over.
        for (const auto& d : dialogs->shown)
            if (d->error) texts.push_back(d->error->SimpleMessage());
        return texts;
    }
};

// Throws on a null action or another class, which GoogleTest reports as a failure of the running
// test. The checks can therefore read members without testing a pointer. The reference holds as
// long as the action does.
template <class A>
const A& As(const std::shared_ptr<OrderAction>& action)
{
    const auto* typed = dynamic_cast<const A*>(action.get());
    if (!typed) throw std::runtime_error("the action is not of the expected class");
    return *typed;
}

// One layout node and what should come of it: the check to run on the action, or none, and whether
// a notice must appear.
struct FactoryCase {
    const char* node;
    std::function<void(const std::shared_ptr<OrderAction>&)> check; // empty: no action
    bool notice = false;                                            // a setting that is not a number is shown
};

} // namespace

TEST_F(FactoryTest, EachNodeGivesTheActionAndSettingsOfItsKind)
{
    using DT = DiscountTypes;
    // Type names are matched with regard to case, so "AddItem" gives no action, while member names
    // are not. A type may also be a number: "1" is addItem, but 30 and -1 are outside the known
    // kinds. Some kinds, such as addItem, selectLine, message and notify, give no action without
    // parameters; others, such as setLineQuantity, fall back on defaults.
    const FactoryCase cases[] = {
        {R"({"type":"addItem.5","parameters":{"itemNo":"1000","quantity":"3","unitOfMeasure":"BOX"}})",
         [](auto a) {
             // What follows the point in the type is ignored: "addItem.5" is read as addItem. The
             // quantity is given as text and converted.
             EXPECT_EQ(As<ActionAddItem>(a).ItemNo, "1000");
             EXPECT_EQ(As<ActionAddItem>(a).Quantity, 3);
             EXPECT_EQ(As<ActionAddItem>(a).UOM, "BOX");
         }},
        {R"({"type":"AddItem","parameters":{"itemNo":"1000"}})", {}},
        {R"({"type":"nop.x"})", {}},
        {R"({"type":"nop"})", {}},
        {R"({"TYPE":"addItem","Parameters":{"ITEMNO":"1000"}})", // members match without regard to case
         [](auto a) { EXPECT_EQ(As<ActionAddItem>(a).ItemNo, "1000"); }},
        {R"({"type":"addItem","parameters":{"itemNo":"1000","quantity":"2,5"}})",
         [](auto a) { EXPECT_EQ(As<ActionAddItem>(a).Quantity, 0); }, true},
        {R"({"type":"addItem","parameters":{"quantity":"abc"}})",
         [](auto a) { EXPECT_EQ(As<ActionAddItem>(a).Quantity, 0); }, true},
        {R"({"type":"addItem","parameters":{"quantity":4}})", // a number without quotes reads too
         [](auto a) { EXPECT_EQ(As<ActionAddItem>(a).Quantity, 4); }},
        {R"({"type":"addItem"})", {}},
        {R"({"type":"1","parameters":{}})", [](auto a) { EXPECT_EQ(a->Kind(), ActionTypes::addItem); }},
        {R"({"type":"30"})", {}},
        {R"({"type":"-1"})", {}},
        {R"({"description":"sans type"})", {}},
        {R"({"type":"setLineQuantity"})", [](auto a) { EXPECT_EQ(As<ActionSetLineQuantity>(a).Value, 0); }},
        {R"({"type":"setLineDiscountPercent"})",
         [](auto a) {
             const auto& d = As<ActionSetLineDiscount>(a);
             EXPECT_EQ(d.Type, DT::percent);
             // -1 marks a discount that is not given. An empty text counts as not given too, as
             // the next case shows, whereas "abc" yields 0 and a notice.
             EXPECT_EQ(d.Value, -1);
             EXPECT_FALSE(d.ReasonMandatory);
             // An absent reason code is nullopt, but one given as an empty text stays an empty
             // text, as in the case that follows.
             EXPECT_EQ(d.DefaultReasonCode, std::nullopt);
         }},
        {R"({"type":"setLineDiscountAmount","parameters":{"discount":"","reasonMandatory":true,"defaultReasonCode":""}})",
         [](auto a) {
             const auto& d = As<ActionSetLineDiscount>(a);
             EXPECT_EQ(d.Type, DT::amount);
             EXPECT_EQ(d.Value, -1);
             EXPECT_TRUE(d.ReasonMandatory);
             EXPECT_EQ(d.DefaultReasonCode, QString(""));
         }},
        {R"({"type":"setLineDiscountPercent","parameters":{"discount":"abc"}})",
         [](auto a) { EXPECT_EQ(As<ActionSetLineDiscount>(a).Value, 0); }, true},
        // Decimals in the regional format, else with a point: never a silent fixed 0.
        {R"({"type":"setLineDiscountPercent","parameters":{"discount":"12,5"}})",
         [](auto a) { EXPECT_EQ(As<ActionSetLineDiscount>(a).Value, 12.5); }},
        {R"({"type":"setLineDiscountPercent","parameters":{"discount":"12.5"}})",
         [](auto a) { EXPECT_EQ(As<ActionSetLineDiscount>(a).Value, 12.5); }},
        {R"({"type":"setLineDiscountPercent","parameters":{"discount":7.5}})",
         [](auto a) { EXPECT_EQ(As<ActionSetLineDiscount>(a).Value, 7.5); }},
        {R"({"type":"setInvoiceDiscountAmount"})",
         [](auto a) {
             EXPECT_EQ(As<ActionSetInvoiceDiscount>(a).Type, DT::amount);
             // Here a missing discount is 0, not the -1 that the line discount uses.
             EXPECT_EQ(As<ActionSetInvoiceDiscount>(a).Value, 0);
         }},
        {R"({"type":"setInvoiceDiscountPercent","parameters":{"discount":"5"}})",
         [](auto a) { EXPECT_EQ(As<ActionSetInvoiceDiscount>(a).Value, 5); }},
        {R"({"type":"setLineUnitPrice","parameters":{"unitPrice":"abc"}})",
         [](auto a) { EXPECT_EQ(As<ActionSetLineUnitPrice>(a).Value, std::nullopt); }, true},
        {R"({"type":"setLineUnitPrice","parameters":{"unitPrice":"9,90","defaultReasonCode":"GESTE"}})",
         [](auto a) {
             // "9,90" is read with the decimal comma of the region. The unreadable price in the
             // case before stays nullopt and does not become a price of 0.
             EXPECT_EQ(As<ActionSetLineUnitPrice>(a).Value, 9.9);
             EXPECT_EQ(As<ActionSetLineUnitPrice>(a).DefaultReasonCode, QString("GESTE"));
         }},
        {R"({"type":"addPayment","description":"CB"})", [](auto a) { EXPECT_EQ(As<ActionAddPayment>(a).Type, "CB"); }},
        {R"({"type":"addComment"})", [](auto a) { EXPECT_EQ(As<ActionAddComment>(a).Text, ""); }},
        {R"({"type":"setDimensionValue","parameters":{"dimensionCode":"RAYON","dimensionValues":[{"code":"A|1","description":"Allée"}]}})",
         [](auto a) {
             const auto& d = As<ActionSetDimensionValue>(a);
             EXPECT_EQ(d.DimensionCode, "RAYON");
             // An ASSERT inside a lambda leaves only that lambda, which is enough here to keep the
             // next check from using an empty optional.
             ASSERT_TRUE(d.DimensionValues);
             // A bar in a value's code is not taken for a separator.
             EXPECT_EQ(d.DimensionValues->at(0).code, "A|1");
         }},
        {R"({"type":"goToItemList","parameters":{"itemNos":["1000","2000"]}})",
         [](auto a) {
             EXPECT_EQ(As<ActionGoToItemList>(a).itemNos, QStringList({"1000", "2000"}));
         }},
        {R"({"type":"selectLine"})", {}},
        {R"({"type":"selectLine","parameters":{"lineNumber":2}})",
         [](auto a) { EXPECT_EQ(As<ActionSelectLine>(a).lineNumber, 2); }},
        {R"({"type":"message"})", {}},
        {R"({"type":"notify"})", {}},
        {R"({"type":"notify","parameters":{"content":"Bonjour","type":"Error","duration":1500}})",
         [](auto a) {
             const auto& n = As<ActionNotify>(a);
             // "Error" with a capital is not recognised and falls back to information; the next
             // case has "error" in lower case and gets it.
             EXPECT_EQ(n.type, NotificationTypes::information);
             EXPECT_EQ(n.content, "Bonjour");
             EXPECT_EQ(n.duration, 1500);
         }},
        {R"({"type":"notify","parameters":{"content":"x","type":"error"}})",
         [](auto a) { EXPECT_EQ(As<ActionNotify>(a).type, NotificationTypes::error); }},
        {R"({"type":"custom.doIt","parameters":{"comment":"x"}})",
         [](auto a) { EXPECT_EQ(As<ActionCustom>(a).btn.type, QString("custom.doIt")); }},
        {R"({"type":"goHome"})", [](auto a) { EXPECT_FALSE(a->GoToRootPage); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        // Notifications accumulate over the table, so each case compares with the count at its own
        // start. A notice must appear exactly in the cases marked for it, and an unexpected one
        // fails as well.
        const std::size_t before = dialogs->notifications.size();
        const auto action = Generate(c.node);
        if (c.check) {
            ASSERT_NE(action, nullptr);
            c.check(action);
        } else {
            EXPECT_EQ(action, nullptr);
        }
        EXPECT_EQ(dialogs->notifications.size() > before, c.notice);
    }
}

TEST_F(FactoryTest, GoToRootPageReachesOnlyTheActionsThatLeaveTheOrderScreen)
{
    EXPECT_TRUE(Generate(R"({"type":"goHome"})", true)->GoToRootPage);
    EXPECT_TRUE(Generate(R"({"type":"goToContactList"})", true)->GoToRootPage);
    EXPECT_TRUE(Generate(R"({"type":"goToItemList"})", true)->GoToRootPage);
    // The flag is passed here as well but must not reach an action that stays on the order screen.
    EXPECT_FALSE(Generate(R"({"type":"deleteLine"})", true)->GoToRootPage);
}

TEST_F(FactoryTest, TheGridTakesTheLayoutsSizesDefaultsAndCategories)
{
    // The first key carries unusable sizes and empty colours, the second valid ones and child
    // keys, the third a type that is no known kind. Together they show which values are replaced
    // and what each key turns into.
    const QString layout = QStringLiteral(R"({
        "code": "CAISSE", "columns": 6, "rows": 4,
        "root": [
            {"type": "addItem", "description": "Café", "left": 1, "top": 2, "width": 0, "height": -3,
             "fontSize": 0, "backgroundColor": "", "fontColor": "", "parameters": {"itemNo": "1000"}},
            {"type": "nop", "description": "Boissons", "width": 2, "height": 1, "fontSize": 20,
             "backgroundColor": "#112233", "fontColor": "#FFFFFF",
             "children": [{"type": "nop", "description": "Vide"}, {"type": "deleteLine", "description": "Suppr."}]},
            {"type": "nop.x", "description": "Rien"}
        ]})");
    for (bool home : {false, true}) {
        // The preference service registered by the fixture reads this member when it is asked, so
        // the same layout is read once without and once with the return to the home page.
        goHome = home;
        const GridActions grid = CashRegisterActions::GetGridActionsKS(layout);
        EXPECT_EQ(grid.NbColumns, 6);
        EXPECT_EQ(grid.NbRows, 4);
        const auto& keys = grid.Category->ActionButtons;
        ASSERT_EQ(keys.size(), 3u);

        const auto& coffee = keys[0];
        EXPECT_EQ(coffee.Title, "Café");
        EXPECT_EQ(coffee.Position.X, 1);
        EXPECT_EQ(coffee.Position.Y, 2);
        // A width of 0 and a height of -3 both become 1, so that a key covers at least one cell.
        EXPECT_EQ(coffee.Position.ColSpan, 1);
        EXPECT_EQ(coffee.Position.RowSpan, 1);
        // A font size of 0 and empty colours are treated like missing ones and get the defaults,
        // while the second key keeps its own 20 and #112233.
        EXPECT_EQ(coffee.FontSize, 16);
        EXPECT_EQ(coffee.HexBackGroundColor, "#0FA893");
        EXPECT_EQ(coffee.HexForeColor, "#000000");
        const auto* run = dynamic_cast<const OrderActions*>(coffee.OrderObject.get());
        ASSERT_NE(run, nullptr);
        // With the preference on, a goHome action is appended after the key's own, so the item is
        // added before the screen changes.
        ASSERT_EQ(run->OrderActionList.size(), home ? 2u : 1u);
        EXPECT_EQ(run->OrderActionList[0]->Kind(), ActionTypes::addItem);
        if (home) {
            EXPECT_EQ(run->OrderActionList[1]->Kind(), ActionTypes::goHome);
            EXPECT_FALSE(run->OrderActionList[1]->GoToRootPage);
        }

        const auto& drinks = keys[1];
        EXPECT_EQ(drinks.HexBackGroundColor, "#112233");
        EXPECT_EQ(drinks.FontSize, 20);
        const auto* page = dynamic_cast<const OrderCategory*>(drinks.OrderObject.get());
        ASSERT_NE(page, nullptr); // a category key is unchanged by the preference
        ASSERT_EQ(page->ActionButtons.size(), 2u);
        // A "nop" without children is still a category, only an empty one. The cast therefore
        // succeeds and the page has no keys.
        const auto* empty = dynamic_cast<const OrderCategory*>(page->ActionButtons[0].OrderObject.get());
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->ActionButtons.empty());

        // "nop.x" is no category: a key whose first entry is no action, which does nothing.
        const auto* nothing = dynamic_cast<const OrderActions*>(keys[2].OrderObject.get());
        ASSERT_NE(nothing, nullptr);
        // The list does hold an entry, and that entry is null, so code that runs a key's actions
        // must expect it. The goHome preference does not displace it.
        EXPECT_EQ(nothing->OrderActionList.front(), nullptr);
    }
    EXPECT_TRUE(dialogs->notifications.empty());
    EXPECT_TRUE(ErrorDialogs().empty());
}

TEST_F(FactoryTest, ALayoutThatCannotBeReadIsShownAndGivesAnEmptyGrid)
{
    std::string deep;
    // Builds 500 nodes nested in one another, which is well-formed JSON but too deep to be
    // accepted. The other two texts fail because one is cut short and the other has an array at
    // the top.
    for (int i = 0; i < 500; ++i) deep += R"({"type":"nop","children":[)";
    for (int i = 0; i < 500; ++i) deep += "]}";
    const QString unreadable[] = {QStringLiteral(R"({"columns": 4, "root": [)"), QStringLiteral("[1, 2]"),
                                  QString::fromStdString(deep)};
    for (const auto& text : unreadable) {
        // Emptied for each text, so that exactly one error per unreadable layout is counted.
        dialogs->shown.clear();
        const GridActions grid = CashRegisterActions::GetGridActionsKS(text);
        EXPECT_TRUE(grid.Category->ActionButtons.empty());
        EXPECT_EQ(ErrorDialogs(), std::vector<QString>{ActionTexts::LayoutUnreadable});
        for (auto& d : dialogs->shown) d->Close(ContentDialogResult::None);
    }
    // An empty text is no layout, and nothing to report.
    dialogs->shown.clear();
    // An empty text gives the same empty grid as an unreadable one; only the missing dialog tells
    // them apart.
    EXPECT_TRUE(CashRegisterActions::GetGridActionsKS(QString()).Category->ActionButtons.empty());
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(FactoryTest, SettingsThatKeepTheirDefaultsAreShownOnceForTheGrid)
{
    // Holds three unusable settings of different kinds: a word for the number of rows, a word for
    // a discount, and an object for a position.
    const QString layout = QStringLiteral(R"({"columns": 2, "rows": "deux", "root": [
        {"type": "setLineDiscountPercent", "description": "Remise", "parameters": {"discount": "abc"}},
        {"type": "addItem", "description": "Café", "left": {}, "parameters": {"itemNo": "1000"}}]})");
    const GridActions grid = CashRegisterActions::GetGridActionsKS(layout);
    // Neither key is dropped: a bad setting costs only that setting, which keeps its default, as
    // the 0 rows below show.
    ASSERT_EQ(grid.Category->ActionButtons.size(), 2u); // selling goes on
    EXPECT_EQ(grid.NbRows, 0);
    // The three problems are gathered into a single notice. It has to name the key, the faulty
    // text and the members, so that the layout can be corrected from it.
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_TRUE(Notices()[0].contains("« Remise »")) << Notices()[0].toStdString();
    EXPECT_TRUE(Notices()[0].contains("« abc »"));
    EXPECT_TRUE(Notices()[0].contains("« rows »"));
    EXPECT_TRUE(Notices()[0].contains("« left »"));
}

TEST_F(FactoryTest, TriggersAreReadFromTheLayoutAtEachEvent)
{
    const QString layout = QStringLiteral(R"({"triggers": {
        "onItemLineDoubleClicked": {"type": "setLineQuantity", "children": [{"type": "deleteLine"}]},
        "onAfterPostReceipt": {"type": "goHome"}}})");
    using CashRegisterActions::GetTriggerAction;
    // Only the trigger's own action comes back; its child deleteLine is not run or added.
    const auto item = GetTriggerAction(layout, LayoutTriggers::onItemLineDoubleClicked);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Kind(), ActionTypes::setLineQuantity);
    EXPECT_EQ(GetTriggerAction(layout, LayoutTriggers::onCommentLineDoubleClicked), nullptr);
    // The last argument is handed to the action just as for the keys of the grid.
    EXPECT_TRUE(GetTriggerAction(layout, LayoutTriggers::onAfterPostReceipt, true)->GoToRootPage);
    // An empty text and a layout without triggers both give null silently. The broken text after
    // them gives null too but is reported, hence exactly one error at the end.
    EXPECT_EQ(GetTriggerAction(QString(), LayoutTriggers::onContactChanged), nullptr);
    EXPECT_EQ(GetTriggerAction(QStringLiteral("{}"), LayoutTriggers::onContactChanged), nullptr);
    EXPECT_EQ(GetTriggerAction(QStringLiteral("{oops"), LayoutTriggers::onContactChanged), nullptr);
    EXPECT_EQ(ErrorDialogs(), std::vector<QString>{ActionTexts::LayoutUnreadable});
}

TEST(LayoutNumbers, DecimalsReadRegionallyThenInvariantly)
{
    using LayoutNumbers::ReadDecimalNumber;
    // Both locales are passed explicitly, so the results do not depend on the settings of the
    // machine running the test.
    const QLocale fr(QLocale::French, QLocale::France);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(ReadDecimalNumber(" 12,5 ", fr), 12.5);
    // A point is no decimal sign in French, so the regional reading fails and the second, with a
    // point, succeeds.
    EXPECT_EQ(ReadDecimalNumber("12.5", fr), 12.5);
    // Sign and exponent are accepted: -1.5 × 100 = -150.
    EXPECT_EQ(ReadDecimalNumber("-1,5e2", fr), -150);
    EXPECT_EQ(ReadDecimalNumber("+3", fr), 3);
    // In English the comma separates groups. The text is refused rather than read as 125, which
    // would be ten times too much.
    EXPECT_EQ(ReadDecimalNumber("12,5", en), std::nullopt);
    // "1e999" is larger than a double can hold, and "inf" and "nan" would otherwise pass as
    // numbers in many readers. A space between digits is refused as well, although spaces around
    // the number are trimmed.
    for (const char* bad : {"", "abc", "1,2,3", "1e", "1e999", ",", "inf", "nan", "1 000"})
        EXPECT_EQ(ReadDecimalNumber(bad, fr), std::nullopt) << bad;
    EXPECT_EQ(LayoutNumbers::ReadWholeNumber(" -42 "), -42);
    // Decimals are refused, not rounded, in either notation, and 99999999999 lies beyond the
    // 2147483647 of a 32-bit integer.
    for (const char* bad : {"2,5", "2.5", "abc", "", "-", "99999999999"})
        EXPECT_EQ(LayoutNumbers::ReadWholeNumber(bad), std::nullopt) << bad;
}

TEST_F(FactoryTest, TheSampleCompanysLayoutsReadWithoutProblemAndUseEveryKind)
{
    // The path is a macro set by the build and must expand to a string literal, as QStringLiteral
    // accepts nothing else.
    QFile file(QStringLiteral(TILL_SAMPLE_COMPANY));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto company = nlohmann::json::parse(file.readAll().toStdString());
    std::set<ActionTypes> used;
    // A stack of values still to visit, in place of recursion. The pointers lead into `company`,
    // which is not changed while they are in use.
    std::vector<const nlohmann::json*> pending{&company};
    int layouts = 0;
    // The registers sit somewhere in the sample's sets: every member named like a layout counts.
    while (!pending.empty()) {
        const auto* value = pending.back();
        pending.pop_back();
        if (value->is_object())
            for (auto it = value->begin(); it != value->end(); ++it) {
                // A layout is stored as text inside the company's JSON, so it has to be read a
                // second time as a layout of its own.
                if (it.key().ends_with("KeyLayout") && it.value().is_string()) {
                    ++layouts;
                    const auto reading = KeyLayouts::Read(QString::fromStdString(it.value().get<std::string>()));
                    ASSERT_TRUE(reading) << it.key();
                    EXPECT_TRUE(reading->problems.isEmpty()) << reading->problems.join('\n').toStdString();
                    // These pointers lead into `reading`, so the walk over the nodes has to finish
                    // within this block.
                    std::vector<const Root*> nodes;
                    if (const auto& root = reading->layout.root)
                        for (const auto& n : *root) nodes.push_back(&n);
                    if (const auto& t = reading->layout.triggers)
                        for (const auto* n :
                             {&t->onItemLineDoubleClicked, &t->onCommentLineDoubleClicked,
                              &t->onSubtotalLineDoubleClicked, &t->onContactChanged, &t->onAfterPostReceipt})
                            if (*n) nodes.push_back(&**n);
                    while (!nodes.empty()) {
                        const Root* node = nodes.back();
                        nodes.pop_back();
                        // A node without a type is read as an empty one, which is no kind, so the
                        // assertion below stops the test there.
                        const auto kind = ParseActionType(node->type.value_or(QString()));
                        ASSERT_TRUE(kind) << node->type.value_or("(none)").toStdString();
                        used.insert(*kind);
                        // nop counts as used, but the factory gives null for it, so it is left out
                        // of the check for an action.
                        if (*kind != ActionTypes::nop) {
                            const auto action = CashRegisterActions::GenerateActionKS(node);
                            EXPECT_NE(action, nullptr);
                            // As in real layouts, an item key names its unit, so that the line
                            // it adds is found and selected.
                            if (const auto* add = dynamic_cast<const ActionAddItem*>(action.get())) {
                                EXPECT_EQ(add->UOM, QStringLiteral("PCE")) << add->ItemNo.toStdString();
                            }
                        }
                        // Children are added to the same stack, so keys on nested category pages
                        // are checked like those on the first page.
                        if (node->children)
                            for (const auto& child : *node->children) nodes.push_back(&child);
                    }
                } else if (it.value().is_structured()) {
                    // Goes down into objects and arrays only; a plain value cannot contain a
                    // layout.
                    pending.push_back(&it.value());
                }
            }
        else if (value->is_array())
            for (const auto& entry : *value) pending.push_back(&entry);
    }
    // Guards the walk itself: if no member matched, the loops would check nothing and still pass.
    EXPECT_EQ(layouts, 6);
    // A set counts each kind once however often it occurs, so a new kind that no sample layout
    // uses leaves this number too small.
    EXPECT_EQ(used.size(), 30u); // nop and the 29 kinds of action
    EXPECT_TRUE(dialogs->notifications.empty());
}
