#include "test_support.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest>

#include <cmath>

// Start-up's attributes, set before the application exists as start-up sets them. The offscreen screen
// reports 100 dpi: a ratio of 100/96 that Qt 5 rounds to 1 by default, so a fractional device pixel
// ratio shows the scale factor passes through unrounded, as 150 % must on Windows.
class TestHighDpi : public QObject {
    Q_OBJECT
private slots:
    void attributes_and_rounding_policy();
    void fractional_scale_is_kept();
};

void TestHighDpi::attributes_and_rounding_policy()
{
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling));
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_UseHighDpiPixmaps));
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    QCOMPARE(QGuiApplication::highDpiScaleFactorRoundingPolicy(), Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

void TestHighDpi::fractional_scale_is_kept()
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    QVERIFY2(ratio != std::floor(ratio), qPrintable(QString::number(ratio)));
    QVERIFY(qFuzzyCompare(ratio, 100.0 / 96.0));
    // All of the screen's density went into the scale factor.
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 96.0);

    QWidget window;
    window.setFixedSize(1024, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(1024, 800));
    QCOMPARE(qRound(window.width() * window.devicePixelRatioF()), qRound(1024 * 100.0 / 96.0));
}

TEVANO_TEST_MAIN(TestHighDpi)

#include "test_high_dpi.moc"
