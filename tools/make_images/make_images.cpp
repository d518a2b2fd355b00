// Draws the client's pictures at build time, so the repository carries no binary art.
// Usage: make_images OUT_DIR FONT_FILE...

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

const QColor kBlue(0x0c, 0x70, 0xc5);
const QColor kSky(0x4f, 0xa3, 0xff);
const QColor kInk(0x26, 0x2d, 0x40);

// Both are set once in main before the first picture: font() builds its fonts from g_family, and
// save() puts g_out in front of its names.
QString g_family;
QString g_out;

// Sizes are in pixels rather than points, so the text keeps its proportion to the fixed canvases
// whatever resolution the platform reports.
QFont font(int px, int weight = QFont::Normal)
{
    QFont f(g_family);
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// The name may hold subfolders, as in "img/menu/bar.png", so the parent folder is made before the
// write; the suffix picks the image format. A failure is reported here and returned, leaving the
// caller to go on.
bool save(const QImage& img, const QString& name)
{
    const QString path = g_out + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!img.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QImage canvas(int w, int h, const QColor& fill = Qt::transparent)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the fill is needed even for a transparent
    // canvas.
    img.fill(fill);
    return img;
}

// The painter lives only inside this call, so painting has ended before the caller returns, scales
// or saves the image.
void draw(QImage& img, const std::function<void(QPainter&)>& paint)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p);
}

// The speech-bubble mark of the brand.
void bubble(QPainter& p, const QRectF& r, const QColor& color)
{
    // The proportions all derive from r. With a height of 100 the body ends at 82 and the tail
    // runs from 80 to 100, an overlap of 2 that joins them.
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0, 0, 0, -r.height() * 0.18), r.width() * 0.22, r.width() * 0.22);
    QPolygonF tail;
    tail << QPointF(r.left() + r.width() * 0.28, r.bottom() - r.height() * 0.2)
         << QPointF(r.left() + r.width() * 0.22, r.bottom())
         << QPointF(r.left() + r.width() * 0.5, r.bottom() - r.height() * 0.2);
    path.addPolygon(tail);
    // simplified() merges body and tail into one outline; under the path's default odd-even fill
    // their overlap would otherwise be left as a hole.
    p.fillPath(path.simplified(), color);
    // The three dots are single points, so the round cap gives them their shape and the pen width
    // their diameter. The pen stays set on the painter afterwards, so callers must choose their
    // own before drawing text.
    p.setPen(QPen(Qt::white, qMax(1.0, r.width() * 0.07), Qt::SolidLine, Qt::RoundCap));
    const qreal y = r.top() + r.height() * 0.38;
    for (int i = 0; i < 3; ++i) {
        const qreal x = r.left() + r.width() * (0.3 + 0.2 * i);
        p.drawPoint(QPointF(x, y));
    }
}

QImage logo(int w, int h)
{
    QImage img = canvas(w, h);
    draw(img, [&](QPainter& p) {
        // The mark takes 90% of the height and is centred vertically. For a height of 68 it is
        // 61.2 wide, and the name starts at 61.2 + 10.2 = 71.4.
        const qreal s = h * 0.9;
        bubble(p, QRectF(0, (h - s) / 2, s, s), kBlue);
        p.setFont(font(int(h * 0.7), QFont::Black));
        p.setPen(kInk);
        p.drawText(QRectF(s + h * 0.15, 0, w - s, h), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tevano"));
    });
    return img;
}

// Draws one top menu picture: the icon inside a 22-pixel box centred across the 50 pixels, the
// caption below it. Hover changes only the colour and the caption's weight, so swapping the two
// pictures does not move the icon.
QImage menu_button(const QString& caption, int icon, bool hover)
{
    QImage img = canvas(50, 50);
    draw(img, [&](QPainter& p) {
        const QColor c = hover ? kSky : QColor(0xdd, 0xe3, 0xef);
        p.setPen(QPen(c, 2));
        p.setBrush(Qt::NoBrush);
        const QRectF r(14, 4, 22, 22);
        // The numbers are the caption's position in main's menu list plus one, so list and cases
        // must keep the same order; the eighth entry lands in default.
        switch (icon) {
        case 1: // short message
            p.drawRoundedRect(r.adjusted(0, 3, 0, -3), 4, 4);
            p.drawLine(QPointF(19, 15), QPointF(31, 15));
            break;
        case 2: // long message
            p.drawRoundedRect(r, 3, 3);
            for (int i = 0; i < 3; ++i)
                p.drawLine(QPointF(18, 10 + 5 * i), QPointF(32, 10 + 5 * i));
            break;
        case 3: // picture message
            p.drawRoundedRect(r, 3, 3);
            p.drawEllipse(QPointF(21, 11), 2.5, 2.5);
            p.drawPolyline(QPolygonF() << QPointF(15, 24) << QPointF(22, 17) << QPointF(27, 21) << QPointF(31, 17)
                                       << QPointF(35, 22));
            break;
        case 4: // history
            p.drawEllipse(r);
            p.drawLine(QPointF(25, 15), QPointF(25, 9));
            p.drawLine(QPointF(25, 15), QPointF(30, 18));
            break;
        case 5: // orders
            p.drawRoundedRect(r.adjusted(0, 4, 0, -2), 3, 3);
            p.drawLine(QPointF(14, 13), QPointF(36, 13));
            p.drawLine(QPointF(18, 20), QPointF(24, 20));
            break;
        case 6: // users
            p.drawEllipse(QPointF(25, 10), 4.5, 4.5);
            // Qt counts arc angles in sixteenths of a degree, from three o'clock. This draws the
            // upper half of the ellipse, so nothing goes below y = 24 although its box reaches 32.
            p.drawArc(QRectF(16, 16, 18, 16), 0, 180 * 16);
            break;
        case 7: // account
            p.drawRoundedRect(r.adjusted(0, 2, 0, -2), 3, 3);
            p.drawEllipse(QPointF(20, 14), 3, 3);
            p.drawLine(QPointF(26, 12), QPointF(33, 12));
            p.drawLine(QPointF(26, 17), QPointF(31, 17));
            break;
        default: // notice
            p.drawPolygon(QPolygonF() << QPointF(16, 12) << QPointF(22, 12) << QPointF(32, 6) << QPointF(32, 24)
                                      << QPointF(22, 18) << QPointF(16, 18));
            p.drawLine(QPointF(19, 18), QPointF(21, 25));
            break;
        }
        p.setPen(c);
        p.setFont(font(11, hover ? QFont::Bold : QFont::Medium));
        p.drawText(QRectF(0, 31, 50, 17), Qt::AlignCenter, caption);
    });
    return img;
}

QImage tool_button(const QString& caption, bool hover)
{
    QImage img = canvas(105, 26);
    draw(img, [&](QPainter& p) {
        p.setPen(QPen(hover ? kBlue : QColor(0xc8, 0xcd, 0xd6), 1));
        p.setBrush(hover ? QColor(0xea, 0xf3, 0xfc) : Qt::white);
        // The half-pixel offset puts the one-pixel pen on pixel centres, so the straight edges
        // stay sharp instead of being smeared over two pixels by antialiasing.
        p.drawRoundedRect(QRectF(0.5, 0.5, 104, 25), 3, 3);
        p.setPen(hover ? kBlue : QColor(0x3a, 0x3a, 0x3a));
        p.setFont(font(12, QFont::Medium));
        p.drawText(QRectF(0, 0, 105, 26), Qt::AlignCenter, caption);
    });
    return img;
}

// The callback draws in pixel coordinates from 0 to size, so its numbers must be chosen for the
// size passed with it.
QImage small_icon(int size, const std::function<void(QPainter&)>& paint)
{
    QImage img = canvas(size, size);
    draw(img, paint);
    return img;
}

QImage login_title()
{
    QImage img = canvas(1022, 200, Qt::white);
    draw(img, [&](QPainter& p) {
        QLinearGradient g(0, 0, 1022, 200);
        g.setColorAt(0, QColor(0x0c, 0x70, 0xc5));
        g.setColorAt(1, QColor(0x26, 0x2d, 0x40));
        p.fillRect(QRectF(0, 0, 1022, 200), g);
        // Opacity applies to everything drawn until it is reset, so it has to return to 1 before
        // the title is painted.
        p.setOpacity(0.12);
        // The tops cycle through 20, 65 and 110 while x advances by 70. The last bubble spans 970
        // to 1060 and is cut by the right edge at 1022.
        for (int i = 0; i < 6; ++i)
            bubble(p, QRectF(620 + i * 70, 20 + (i % 3) * 45, 90, 90), Qt::white);
        p.setOpacity(1);
        bubble(p, QRectF(70, 52, 80, 80), Qt::white);
        p.setPen(Qt::white);
        p.setFont(font(54, QFont::Black));
        p.drawText(QRectF(170, 40, 500, 70), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tevano"));
        p.setFont(font(22, QFont::Medium));
        p.drawText(QRectF(172, 110, 600, 40), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("대량 문자 발송 서비스  ·  SMS · LMS · MMS"));
    });
    return img;
}

QImage loading_frame(int frame, int frames)
{
    QImage img = canvas(180, 180);
    draw(img, [&](QPainter& p) {
        const int dots = 12;
        for (int i = 0; i < dots; ++i) {
            // Subtracting a quarter turn puts dot 0 at the top; as y grows downwards, higher
            // indices follow clockwise.
            const qreal angle = 2 * M_PI * i / dots - M_PI / 2;
            // Steps behind the leading dot, from 0 to 11. With 24 frames, frame 6 leads with dot
            // 3: dot 2 has age 1, and dot 4 has (3 - 4 + 12) % 12 = 11. Adding dots keeps the
            // remainder from going negative. The integer division makes two successive frames
            // share a leader, and frame 23 leads with dot 11, so the animation wraps round to dot
            // 0 evenly.
            const int age = (frame * dots / frames - i + dots) % dots;
            QColor c = kBlue;
            // Older dots fade and shrink, from radius 9 down to 4.6. The floor of 0.15 takes
            // effect only at age 11, where the formula would give about 0.08.
            c.setAlphaF(qMax(0.15, 1.0 - age / qreal(dots)));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QPointF(90 + 48 * qCos(angle), 90 + 48 * qSin(angle)), 9 - age * 0.4, 9 - age * 0.4);
        }
    });
    return img;
}

} // namespace

int main(int argc, char* argv[])
{
    // Must be set before the application object exists, since that is when Qt loads its platform
    // plugin; offscreen lets a build machine without a display draw text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_images OUT_DIR FONT_FILE...\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    // The first file that loads names the family. Later ones are still registered, so Qt can match
    // the weights font() asks for against them. A file that fails to load gives a negative id and
    // is passed over.
    for (int i = 2; i < argc; ++i) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[i]));
        if (g_family.isEmpty() && id >= 0)
            g_family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    // &= does not short-circuit, so one failed write still lets the remaining pictures be
    // attempted; the result decides the exit code at the end.
    bool ok = true;
    ok &= save(logo(240, 68), QStringLiteral("img/logo.png"));
    ok &= save(small_icon(64, [](QPainter& p) { bubble(p, QRectF(2, 4, 60, 58), kBlue); }),
               QStringLiteral("img/logo64.png"));
    ok &= save(small_icon(256, [](QPainter& p) { bubble(p, QRectF(8, 14, 240, 232), kBlue); }),
               QStringLiteral("img/logo256.png"));
    ok &= save(login_title(), QStringLiteral("img/loing_ti3.png"));

    const QStringList menu = {QStringLiteral("단문"),     QStringLiteral("장문"),     QStringLiteral("멀티"),
                              QStringLiteral("발송내역"), QStringLiteral("결제내역"), QStringLiteral("사용자"),
                              QStringLiteral("내정보"),   QStringLiteral("공지사항")};
    // One index picks caption, icon and file name: the first entry gives icon 1 in topmenubtn1.png
    // and topmenubtn1over.png. Reordering the list therefore changes which file carries which
    // caption.
    for (int i = 0; i < menu.size(); ++i) {
        ok &= save(menu_button(menu[i], i + 1, false), QStringLiteral("img/menu/topmenubtn%1.png").arg(i + 1));
        ok &= save(menu_button(menu[i], i + 1, true), QStringLiteral("img/menu/topmenubtn%1over.png").arg(i + 1));
    }
    // A single filled pixel stretched to 1 by 51 gives a plain vertical line.
    ok &= save(small_icon(1, [](QPainter& p) { p.fillRect(0, 0, 1, 1, QColor(0x4a, 0x52, 0x68)); }).scaled(1, 51),
               QStringLiteral("img/menu/bar.png"));
    const QStringList tools = {QStringLiteral("특수문자"), QStringLiteral("이름넣기"), QStringLiteral("문자저장"),
                               QStringLiteral("문자보관함")};
    for (int i = 0; i < tools.size(); ++i) {
        // The number is padded to two digits, so the first caption goes to shotbtn_01.png and its
        // hover picture to shotbtnover_01.png.
        ok &= save(tool_button(tools[i], false),
                   QStringLiteral("img/menu/shotbtn_%1.png").arg(i + 1, 2, 10, QLatin1Char('0')));
        ok &= save(tool_button(tools[i], true),
                   QStringLiteral("img/menu/shotbtnover_%1.png").arg(i + 1, 2, 10, QLatin1Char('0')));
    }

    // The returned painter holds its own copy of the colour; a reference to the parameter would
    // dangle by the time small_icon runs it.
    auto cross = [](QColor c) {
        return [c](QPainter& p) {
            p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3, 3), QPointF(25, 25));
            p.drawLine(QPointF(25, 3), QPointF(3, 25));
        };
    };
    ok &= save(small_icon(28, cross(QColor(0x55, 0x55, 0x55))), QStringLiteral("img/closebtn.png"));
    ok &= save(small_icon(28,
                          [](QPainter& p) {
                              p.setPen(QPen(QColor(0x55, 0x55, 0x55), 2, Qt::SolidLine, Qt::RoundCap));
                              p.drawLine(QPointF(3, 20), QPointF(25, 20));
                          }),
               QStringLiteral("img/minibtn.png"));
    auto refresh = [](QColor c) {
        return [c](QPainter& p) {
            p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap));
            // The arc runs counter-clockwise from 60 to 350 degrees, leaving a gap of 70 at the
            // upper right. The triangle below covers its starting end, near (33.5, 7.5), as the
            // arrowhead.
            p.drawArc(QRectF(5, 5, 38, 38), 60 * 16, 290 * 16);
            p.setBrush(c);
            p.setPen(Qt::NoPen);
            p.drawPolygon(QPolygonF() << QPointF(30, 1) << QPointF(40, 9) << QPointF(28, 13));
        };
    };
    // Drawn at twice the final size and scaled down smoothly, so the coordinates above belong to a
    // 48-pixel canvas.
    ok &= save(small_icon(48, refresh(QColor(0x91, 0x91, 0x91)))
                   .scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
               QStringLiteral("img/refresh.png"));
    ok &= save(small_icon(48, refresh(kBlue)).scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
               QStringLiteral("img/refreshover.png"));
    auto arrow = [](int size, qreal rotate) {
        return small_icon(size, [=](QPainter& p) {
            // Moving the origin to the centre first makes the rotation turn the triangle in place;
            // in the other order the shift itself would be rotated.
            p.translate(size / 2.0, size / 2.0);
            p.rotate(rotate);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x50, 0x50, 0x50));
            const qreal h = size * 0.42;
            p.drawPolygon(QPolygonF() << QPointF(-h, -h / 2) << QPointF(h, -h / 2) << QPointF(0, h * 0.7));
        });
    };
    ok &= save(arrow(16, 0), QStringLiteral("img/arrow_down.png"));
    // Unrotated, the tip points down. Positive angles turn clockwise on screen, so 90 brings it to
    // the left and -90 to the right.
    ok &= save(arrow(36, 90), QStringLiteral("img/arrow_left.png"));
    ok &= save(arrow(36, -90), QStringLiteral("img/arrow_right.png"));
    ok &= save(small_icon(40,
                          [](QPainter& p) {
                              p.setPen(QPen(kBlue, 2.5));
                              p.setBrush(Qt::white);
                              p.drawRoundedRect(QRectF(4, 7, 32, 29), 4, 4);
                              p.fillRect(QRectF(4, 7, 32, 8), kBlue);
                              p.drawLine(QPointF(12, 3), QPointF(12, 10));
                              p.drawLine(QPointF(28, 3), QPointF(28, 10));
                              // Two rows of three day marks, at x = 10, 18 and 26 and y = 20 and
                              // 27, below the header band that ends at 15.
                              for (int r = 0; r < 2; ++r)
                                  for (int c = 0; c < 3; ++c)
                                      p.fillRect(QRectF(10 + c * 8, 20 + r * 7, 4, 4), kBlue);
                          }),
               QStringLiteral("img/calendar_icon.png"));
    auto picture = [](QColor c) {
        return [c](QPainter& p) {
            p.setPen(QPen(c, 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(1.5, 2.5, 16, 13), 2, 2);
            p.drawPolyline(QPolygonF() << QPointF(3, 14) << QPointF(8, 9) << QPointF(11, 12) << QPointF(14, 9)
                                       << QPointF(17, 13));
            // These two strokes form a plus sign over the frame's upper right corner.
            p.drawLine(QPointF(16, 0.5), QPointF(16, 6));
            p.drawLine(QPointF(13, 3.2), QPointF(19, 3.2));
        };
    };
    ok &= save(small_icon(19, picture(QColor(0x3a, 0x3a, 0x3a))), QStringLiteral("img/addimgbtn.png"));
    ok &= save(small_icon(19, picture(QColor(0x37, 0x93, 0x00))), QStringLiteral("img/addimgbtn_over.png"));

    // A multiple of the 12 dots in loading_frame, so each leading position lasts equally long,
    // here two frames. The files run from loading_00.png to loading_23.png.
    const int frames = 24;
    for (int i = 0; i < frames; ++i)
        ok &= save(loading_frame(i, frames), QStringLiteral("frames/loading_%1.png").arg(i, 2, 10, QLatin1Char('0')));
    return ok ? 0 : 1;
}
