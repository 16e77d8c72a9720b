/*
 * Stores the run-time state of modules and categories and passes it on to the widgets and actions
 * that represent them. Those are held by guarded pointers, so an item that was never created or is
 * already destroyed is skipped while the state itself is still recorded.
 */
#include "TZarnModule.h"

#include "TZarnSytemConfig.h"

QString TZarnModule::CurrentURL() const
{
    const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    // Without a configuration the URL is returned with its placeholders unexpanded.
    return config ? config->ExpandMacros(URL) : URL;
}

void TZarnModule::showItems()
{
    // Both flags must hold: making an inactive module visible records the wish, and its items
    // appear once SetActive(true) follows.
    const bool shown = Visible && Active;
    if (NavItem)
        NavItem->setVisible(shown);
    if (MenuButton)
        MenuButton->setVisible(shown);
    if (ToolButton)
        ToolButton->setVisible(shown);
}

void TZarnModule::SetActive(bool value)
{
    Active = value;
    showItems();
}

void TZarnModule::SetVisible(bool value)
{
    Visible = value;
    showItems();
}

void TZarnModule::SetEnabled(bool value)
{
    Enabled = value;
    if (NavItem)
        NavItem->setEnabled(value);
    if (MenuButton)
        MenuButton->setEnabled(value);
    if (ToolButton)
        ToolButton->setEnabled(value);
}

void TZarnModule::SetDisplayName(const QString& text)
{
    if (text == DisplayName)
        return;
    DisplayName = text;
    if (MenuButton)
        MenuButton->setText(text);
    if (ToolButton)
        ToolButton->setText(text);
    // NavItem is held as a plain QWidget, which has no setText, so the caption goes through the
    // property system.
    if (NavItem)
        NavItem->setProperty("text", text);
}

void TZarnCategory::SetVisible(bool value)
{
    // A category has no active flag here; Visible alone decides, and its modules' own flags are
    // not touched.
    Visible = value;
    if (NavGroup)
        NavGroup->setVisible(value);
    if (MenuItem)
        MenuItem->setVisible(value);
}

void TZarnCategory::SetEnabled(bool value)
{
    Enabled = value;
    if (NavGroup)
        NavGroup->setEnabled(value);
    if (MenuItem)
        MenuItem->setEnabled(value);
}
