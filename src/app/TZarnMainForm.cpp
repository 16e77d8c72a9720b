#include "TZarnMainForm.h"

#include "TZarnSytemConfig.h"

#include <QLabel>

TZarnMainForm::TZarnMainForm(QWidget* parent) : QMainWindow(parent)
{
    if (TZarnSytemConfig* config = TZarnSytemConfig::Instance())
        setWindowTitle(config->Text(ConfigKey::MainTitle));
    auto* page = new QLabel(this);
    page->setAlignment(Qt::AlignCenter);
    setCentralWidget(page);
    resize(1024, 700);
}
