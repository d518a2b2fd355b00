#include "startup.h"

#include "config/logger.h"
#include "lib/auto_updater.h"
#include "lib/font_manager.h"
#include "lib/func.h"
#include "lib/func_widgets.h"
#include "lib/single.h"
#include "platform/platform_qt.h"
#include "ui/login_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include <exception>

namespace {

void prepare_environment()
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    const QString bin = QDir::toNativeSeparators(QLibraryInfo::location(QLibraryInfo::BinariesPath));
    // Not qputenv: on Windows it goes through the ANSI code page, which mangles Korean folder names.
    platform_qt::set_environment(QStringLiteral("PATH"), bin + QDir::listSeparator() + qEnvironmentVariable("PATH"));
}

int run_gui(int argc, char* argv[])
{
    set_application_attributes();
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(resource_path(QStringLiteral("img/logo.ico"))));
    apply_style_sheet(app);

    // Before the single-instance guard, so a second start also asks; a failed check never stops start-up.
    if (run_auto_update()) {
        log_info(QStringLiteral("업데이트 설치 프로그램을 실행하여 현재 프로그램을 종료합니다."));
        return 0;
    }

    // Held for the whole run: the OS drops the lock when this process ends.
    SingleInstance instance(QStringLiteral("Mirovan_Tevano_UniqueKey"));
    if (refuse_second_instance(instance))
        return 0;

    QApplication::setFont(FontManager::get_font(12));
    use_korean_language();

    // Deletes itself when closed; a successful login hands over to the main window first.
    auto* login_window = new LoginWindow;
    login_window->show();
    log_info(QStringLiteral("테바노 시작"));
    return app.exec();
}

} // namespace

void set_application_attributes()
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // Qt 5 rounds 150 % up to 200 %, which would blow the fixed 1024 x 800 window up to 2048 x 1600.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // The web engine shares GL contexts with the widgets.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void use_korean_language()
{
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    QLocale::setDefault(korean);
    // Next to the program where windeployqt puts them on Windows, else Qt's own folder (Debian's
    // qttranslations5-l10n). qt_ko gathers every module's catalog; some installations hold qtbase_ko alone.
    const QStringList folders{QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                              QLibraryInfo::location(QLibraryInfo::TranslationsPath)};
    for (const QString& name : {QStringLiteral("qt"), QStringLiteral("qtbase")}) {
        for (const QString& folder : folders) {
            auto* translator = new QTranslator(qApp);
            if (translator->load(korean, name, QStringLiteral("_"), folder) &&
                QCoreApplication::installTranslator(translator))
                return;
            delete translator;
        }
    }
    log_warning(QStringLiteral("Qt 한국어 번역 파일을 찾지 못했습니다."));
}

void apply_style_sheet(QApplication& app)
{
    QFile file(resource_path(QStringLiteral("tevano.qss")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        log_error(QStringLiteral("스타일 시트를 열 수 없습니다 : ") + file.fileName() + QStringLiteral(" : ") +
                  file.errorString());
        return;
    }
    const QString sheet = QString::fromUtf8(file.readAll());
    static const QRegularExpression picture(QStringLiteral("url\\(\"res:([^\"]*)\"\\)"));
    QString filled;
    int copied = 0;
    for (auto it = picture.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        filled += sheet.midRef(copied, m.capturedStart() - copied);
        filled += QStringLiteral("url(\"") + resource_style_path(m.captured(1)) + QStringLiteral("\")");
        copied = m.capturedEnd();
    }
    filled += sheet.midRef(copied);
    app.setStyleSheet(filled);
}

bool refuse_second_instance(SingleInstance& instance)
{
    if (!instance.already_running())
        return false;
    show_custom_warning(QStringLiteral("테바노가 이미 실행 중입니다!"));
    return true;
}

int run_tevano(int argc, char* argv[])
{
    prepare_environment();
    setup_logger();
    QString error;
    if (!platform_qt::load_common_controls(&error))
        log_error(QStringLiteral("comctl32.dll 로드 실패 : ") + error);
    try {
        return run_gui(argc, argv);
    } catch (const std::exception& e) {
        log_critical(QStringLiteral("앱 실행 중 오류 발생 : ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log_critical(QStringLiteral("앱 실행 중 오류 발생 : 알 수 없는 오류"));
    }
    return 1;
}
