// The preset-name sheet: how a name is trimmed, which names it refuses and
// how, and that each opening starts clean and calls back at most once.

#include "panels/PanelTestSupport.h"

#include "effects/presets/VXPresetManager.h"
#include "engine/VXParameter.h"
#include "ui/panels/presets/VXPresetCreationPanel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <optional>

using namespace vx::ui;

namespace {

// Drives the one shared preset-name panel against a manager that works on two temporary folders
// and already holds a preset named Portrait. A test opens the sheet through open, types into its
// field, presses ok or cancel, and reads the outcome from calls and the error label. The panel
// outlives a test, so SetUp hands it the manager before an opening and TearDown takes the pointer
// back before the fixture destroys the manager.
class CreationPanel : public panels_test::PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        manager = std::make_unique<VXPresetManager>(builtIn.path().toStdString(), user.path().toStdString());
        VXPresetParameterMap parameters;
        auto p = VXParameter::parameterWithName("Amount", 0, 100, 0, "VXTestEffect.Amount");
        p->setValue(30);
        parameters["VXDenoiseGroup"]["VXTestEffect.Amount"] = p;
        ASSERT_TRUE(manager->createPresetWithName("Portrait", parameters));
        VXPresetCreationPanel::setPresetManager(manager.get());
    }
    void TearDown() override {
        // A failed ASSERT can leave the sheet open, so it is hidden before its manager pointer is
        // cleared.
        VXPresetCreationPanel::shared().hide();
        VXPresetCreationPanel::setPresetManager(nullptr);
        PanelFixture::TearDown();
    }
    // Opens the sheet; every callback lands in `calls`.
    VXPresetCreationPanel& open(const QString& title, const QString& text) {
        VXPresetCreationPanel::runPanelForWindow(nullptr, title, text, "Add", [this](bool cancelled, const QString& name) {
            calls.push_back({cancelled, name});
        });
        return VXPresetCreationPanel::shared();
    }
    QTemporaryDir builtIn, user;
    std::unique_ptr<VXPresetManager> manager;
    std::vector<std::pair<bool, QString>> calls;
};

}  // namespace

// Trimming comes before the checks: " portrait " becomes "portrait" and then collides with the
// stored Portrait, since case is ignored. A tab is not trimmed, so "\tTabbed" comes back
// unchanged.
TEST_F(CreationPanel, NamesAreTrimmedOfSpacesAndCheckedBeforeTheSheetCloses) {
    struct Case {
        const char* typed;
        bool okEnabled;
        std::optional<QString> accepted;  // none: refused, the sheet stays
        QString error;
        bool selectsAll;
    } cases[] = {
        {"  my look  ", true, QString("my look"), "", false},
        {"   ", false, std::nullopt, "The name \"\" can't be used", false},
        {"a:b", true, std::nullopt, "The name \"a:b\" can't be used", false},
        {"PORTRAIT", true, std::nullopt, "This name is already taken", true},
        {" portrait ", true, std::nullopt, "This name is already taken", true},
        {"\tTabbed", true, QString("\tTabbed"), "", false},
        {".hidden", true, std::nullopt, "The name \".hidden\" can't be used", false},
    };
    for (const auto& c : cases) {
        calls.clear();
        auto& panel = open("Enter preset name:", "Untitled");
        panel.textField()->setText(c.typed);
        EXPECT_EQ(panel.okButton()->isEnabled(), c.okEnabled) << c.typed;
        // Called even when the button is disabled: three spaces trim to an empty name, and ok
        // itself must refuse it.
        panel.ok();
        if (c.accepted) {
            ASSERT_EQ(calls.size(), 1u) << c.typed;
            EXPECT_FALSE(calls[0].first);
            EXPECT_EQ(calls[0].second, *c.accepted);
            EXPECT_FALSE(panel.isVisible());
        } else {
            EXPECT_TRUE(calls.empty()) << c.typed;
            EXPECT_FALSE(panel.errorLabel()->isHidden()) << c.typed;
            EXPECT_EQ(panel.errorLabel()->text(), c.error) << c.typed;
            // In an empty field both strings are equal and would count as selected, so the second
            // half demands real text.
            EXPECT_EQ(panel.textField()->selectedText() == panel.textField()->text() && !panel.textField()->text().isEmpty(),
                      c.selectsAll)
                << c.typed;
            // Closes the refused sheet; the cancelled call this adds is cleared at the top of the
            // next round.
            panel.cancel();
        }
    }
}

TEST_F(CreationPanel, EachOpeningStartsCleanAndCancelCallsBackOnce) {
    auto& panel = open("Enter preset name:", "Untitled");
    EXPECT_EQ(panel.titleLabel()->text(), "Enter preset name:");
    EXPECT_EQ(panel.okButton()->text(), "Add");
    EXPECT_EQ(panel.cancelButton()->text(), "Cancel");
    panel.textField()->setText("a:b");
    panel.ok();
    ASSERT_FALSE(panel.errorLabel()->isHidden());
    panel.cancel();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].first);
    // A cancelled sheet passes a null string, which is stricter than an empty one.
    EXPECT_TRUE(calls[0].second.isNull());
    panel.cancel();
    EXPECT_EQ(calls.size(), 1u) << "at most once per opening";

    open("Enter preset name:", "Second");
    EXPECT_EQ(panel.textField()->text(), "Second");
    EXPECT_TRUE(panel.errorLabel()->isHidden());
    EXPECT_TRUE(panel.errorLabel()->text().isEmpty());
    EXPECT_TRUE(panel.okButton()->isEnabled());
    // Opens over the sheet that is still up, so the enabled button of the previous opening must
    // not carry over.
    open("Enter preset name:", "");
    EXPECT_FALSE(panel.okButton()->isEnabled());
}
