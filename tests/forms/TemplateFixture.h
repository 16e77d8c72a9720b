#pragma once

// A generated template (resources/templates) opened and parsed by the engine
// the way the editor opens a form: imported from .xlsx, written as a form
// file, loaded into a workbook and parsed.

#include "TZarnExpQueries.h"
#include "TZarnFormMD.h"
#include "TZarnTemplate.h"
#include "TZarnTemplateSources.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZFDFormFile.h"
#include "ZarnSecrets.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

struct NoSources : TZarnTemplateSources {
    QStringList HiddenSheets(const TZarnFormMD&) override { return {}; }
    QString AccountField(const TZarnFormMD&, const QString&) override { return {}; }
    QString AccountProp(const TZarnFormMD&, const QString&, const QString&, const QString&) override { return {}; }
    QString GlobalValue(const QString&) override { return {}; }
};

// Forms opened here are never new, so the engine runs no statement.
struct NoQueries : TZarnExpQueries {
    std::vector<QVariantMap> Open(const QString&, const QVariantMap&) override { return {}; }
    int Execute(const QString&, const QVariantMap&) override { return 0; }
};

class TemplateFixture : public ::testing::Test {
protected:
    // `adjust` changes the template's workbook before it becomes the form file.
    void openTemplate(const QString& name, const std::function<void(workbook::Workbook&)>& adjust = {})
    {
        ASSERT_TRUE(dir.isValid());
        workbook::Workbook source;
        workbook::XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/") + name + QStringLiteral(".xlsx"), source);
        if (adjust)
            adjust(source);
        file = dir.path() + QLatin1Char('/') + name + QStringLiteral(".zws");
        WriteFormFile(file, workbook::WorkbookStream::save(source), ZarnSecrets::Current().FormFileKey);
        engine = reopen(book);
    }
    std::unique_ptr<TZarnTemplate> reopen(workbook::Workbook& into)
    {
        auto t = std::make_unique<TZarnTemplate>(into, form, file, sources, queries);
        t->ParseWorkbook(false);
        return t;
    }

    QTemporaryDir dir;
    QString file;
    NoSources sources;
    NoQueries queries;
    TZarnFormMD form;
    workbook::Workbook book;
    std::unique_ptr<TZarnTemplate> engine;
};
