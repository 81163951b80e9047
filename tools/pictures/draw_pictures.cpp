// Draws the program's own pictures: splash screen, workspace and window backgrounds, and
// the tool-bar icons. Run once by hand when a picture changes; the PNGs are committed.
//   g++ -std=c++17 -fPIC draw_pictures.cpp $(pkg-config --cflags --libs Qt5Gui) -o draw_pictures
//   QT_QPA_PLATFORM=offscreen ./draw_pictures application/resources/img
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Paints each picture into a QImage with QPainter and writes it as a PNG. main stores the target
// folder in g_out, which save puts in front of every name, so it must be set before the first
// picture is written. The splash screen and the workspace backgrounds come from background, which
// lays drawLattice over a gradient. The icons go through icon, which runs one glyph function on a
// small transparent image, with or without a glow behind it. A failed write does not end the run:
// save reports it, the callers carry the failure along in a flag, and main turns that into the
// exit code.
QString g_out;

bool save(const QImage& image, const QString& name)
{
    // The name may itself hold a relative part such as ../icons/, which is then resolved from the
    // image folder. QImage::save does not create folders, so both must exist beforehand.
    const QString path = g_out + "/" + name;
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A reciprocal-lattice motif: rows of spots whose brightness falls off from the centre.
void drawLattice(QPainter& p, const QRectF& area, double spacing, const QColor& spot, double angleDeg)
{
    // The translation, rotation, pen and brush set below are undone by the restore at the end, so
    // the caller's painter state survives.
    p.save();
    p.translate(area.center());
    p.rotate(angleDeg);
    // The diagonal of the area sets both the index range and the fade. For the 520 x 320 splash it
    // is about 610.6, which gives n = 16 at a spacing of 38, enough to reach the corners in spite
    // of the slanted rows.
    const double reach = std::hypot(area.width(), area.height());
    const int n = static_cast<int>(reach / spacing);
    for (int i = -n; i <= n; ++i)
        for (int j = -n; j <= n; ++j) {
            const QPointF c(i * spacing + j * spacing * 0.35, j * spacing * 0.8);
            // Distance as a fraction of half the diagonal: 0 at the centre and 1 at a corner. On
            // the splash the neighbour at i = 1, j = 0 has d = 38 / 305.3, about 0.12, so it keeps
            // 88% of its opacity and a radius of about 3.7. Spots beyond 1 are skipped, since
            // their alpha would be negative.
            const double d = std::hypot(c.x(), c.y()) / (0.5 * reach);
            if (d > 1.0)
                continue;
            QColor s = spot;
            s.setAlphaF(spot.alphaF() * (1.0 - d));
            const double r = 1.5 + 2.5 * (1.0 - d);
            p.setPen(Qt::NoPen);
            p.setBrush(s);
            p.drawEllipse(c, r, r);
        }
    p.restore();
}

QImage background(int w, int h, const QColor& top, const QColor& bottom, const QColor& spot, double angle)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    // A new QImage has undefined pixels; this fill covers all of them before the spots are blended
    // on top.
    p.fillRect(image.rect(), g);
    drawLattice(p, image.rect(), 38.0, spot, angle);
    return image;
}

QImage splash()
{
    const int w = 520, h = 320;
    QImage image = background(w, h, QColor(18, 30, 58), QColor(6, 10, 22), QColor(170, 210, 255, 200), 17.0);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A bright band at the bottom keeps the start-up messages (black text) readable.
    p.fillRect(QRect(0, h - 44, w, 44), QColor(236, 240, 246));
    p.setPen(QColor(240, 244, 255));
    // The size given to the constructor is in points, so the pixel height of the splash text
    // depends on the resolution Qt assumes for the image. The text rectangles leave some room for
    // that.
    QFont title("DejaVu Sans", 40, QFont::Bold);
    p.setFont(title);
    p.drawText(QRect(0, 70, w, 70), Qt::AlignHCenter | Qt::AlignVCenter, "KRV 3D");
    QFont sub("DejaVu Sans", 15);
    p.setFont(sub);
    p.setPen(QColor(190, 210, 240));
    p.drawText(QRect(0, 140, w, 30), Qt::AlignHCenter | Qt::AlignVCenter, "Analysis of 3D electron diffraction");
    QFont version("DejaVu Sans", 11);
    p.setFont(version);
    p.drawText(QRect(0, 180, w, 24), Qt::AlignHCenter | Qt::AlignVCenter, "Version 1.3.1  build 2433");
    return image;
}

// A tile of a window background: plain colour and a square grid of soft spots whose spacing
// divides the tile, so that the tiles join without a seam.
QImage windowBackground(const QColor& ground, const QColor& spot)
{
    const int size = 320, spacing = 40;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(ground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(spot);
    // The first spot sits half a spacing from the edge. With 320 and 40 the centres run from 20 to
    // 300, so the gap across the join of two tiles is 20 + 20, the same as inside a tile.
    for (int y = spacing / 2; y < size; y += spacing)
        for (int x = spacing / 2; x < size; x += spacing)
            p.drawEllipse(QPointF(x, y), 2.0, 2.0);
    return image;
}

using Glyph = std::function<void(QPainter&)>;

// One icon, 32 x 32 on a transparent ground; the "shining" form sits on a soft glow.
QImage icon(const Glyph& glyph, bool shining)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    // The fill is needed because the pixels of a new image are undefined and the glyph leaves much
    // of the square uncovered.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The glow goes first so that the glyph lies over it. It leaves no pen and a gradient brush on
    // the painter, so a glyph has to set its own pen and brush before drawing, or its two forms
    // will differ in more than the glow.
    if (shining) {
        QRadialGradient glow(16, 16, 16);
        glow.setColorAt(0, QColor(255, 250, 180, 230));
        glow.setColorAt(1, QColor(255, 250, 180, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QPointF(16, 16), 16, 16);
    }
    glyph(p);
    return image;
}

QPen pen(const QColor& c, double width = 2.0)
{
    QPen result(c, width);
    result.setCapStyle(Qt::RoundCap);
    result.setJoinStyle(Qt::RoundJoin);
    return result;
}

void folder(QPainter& p)
{
    p.setPen(pen(QColor(150, 100, 10), 1.5));
    p.setBrush(QColor(240, 190, 60));
    QPainterPath path;
    // The outline starts at the tab on the upper left, steps down from y = 9 to y = 12 at its
    // right end, and closes along the left side.
    path.moveTo(3, 9);
    path.lineTo(12, 9);
    path.lineTo(14, 12);
    path.lineTo(29, 12);
    path.lineTo(29, 27);
    path.lineTo(3, 27);
    path.closeSubpath();
    p.drawPath(path);
}

void disk(QPainter& p)
{
    p.setPen(pen(QColor(20, 40, 110), 1.5));
    p.setBrush(QColor(60, 110, 210));
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
    // The pen of the outline stays in force for both inner rectangles; only the fill changes.
    p.setBrush(QColor(235, 240, 250));
    p.drawRect(QRectF(9, 5, 14, 9));
    p.setBrush(QColor(30, 40, 70));
    p.drawRect(QRectF(10, 19, 12, 8));
}

// A small unit cell: a parallelepiped drawn in projection.
void cell(QPainter& p, const QColor& c, double x = 0, double y = 0, double s = 1.0)
{
    p.save();
    // Translating before scaling keeps x and y in the caller's units. With x = 6, y = 8 and s =
    // 0.7 the corner (6, 12) lands at (10.2, 16.4).
    p.translate(x, y);
    p.scale(s, s);
    p.setPen(pen(c, 2.0));
    p.setBrush(Qt::NoBrush);
    // a, b, e and d are the top face; a2, b2 and e2 lie 14 below a, b and e. The corner under d
    // would be hidden, so it and its three edges are left out, and nine lines remain.
    const QPointF a(6, 12), b(20, 12), d(10, 6), e(24, 6);
    const QPointF a2(6, 26), b2(20, 26), e2(24, 20);
    p.drawLine(a, b);
    p.drawLine(a, d);
    p.drawLine(d, e);
    p.drawLine(b, e);
    p.drawLine(a, a2);
    p.drawLine(b, b2);
    p.drawLine(e, e2);
    p.drawLine(a2, b2);
    p.drawLine(b2, e2);
    p.restore();
}

void label(QPainter& p, const QString& text, const QColor& c, int size, const QRectF& where)
{
    QFont f("DejaVu Sans", size, QFont::Bold);
    // The pixel size replaces the point size from the constructor, so the text fits its small
    // rectangle at any screen resolution.
    f.setPixelSize(size);
    p.setFont(f);
    p.setPen(c);
    p.drawText(where, Qt::AlignCenter, text);
}

void spots(QPainter& p, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The middle row is shifted right by 2, with centres at x = 10, 18 and 26 instead of 8, 16 and
    // 24.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p.drawEllipse(QPointF(8 + 8 * i + (j % 2) * 2, 8 + 8 * j), 2.2, 2.2);
}

bool drawIcons()
{
    // The name becomes the file name, so changing it changes which file is written. With
    // hasShining set, a second file with the suffix _shining is written from the same glyph.
    struct Entry {
        const char* name;
        Glyph glyph;
        bool hasShining;
    };
    const Entry entries[] = {
        {"open", [](QPainter& p) { folder(p); }, false},
        {"save", [](QPainter& p) { disk(p); }, false},
        {"openCell",
         [](QPainter& p) {
             folder(p);
             cell(p, QColor(120, 20, 20), 6, 8, 0.7);
         },
         false},
        {"saveCell",
         [](QPainter& p) {
             disk(p);
             cell(p, QColor(200, 30, 30), 8, 4, 0.6);
         },
         false},
        {"mrc",
         [](QPainter& p) {
             p.setPen(pen(QColor(60, 60, 60), 1.5));
             p.setBrush(QColor(250, 250, 250));
             p.drawRect(QRectF(5, 3, 22, 26));
             label(p, "MRC", QColor(20, 90, 160), 9, QRectF(5, 3, 22, 26));
         },
         false},
        {"KRV3D_icon_CCDbin_32",
         [](QPainter& p) {
             p.setPen(pen(QColor(120, 60, 0), 1.0));
             p.setBrush(QColor(250, 150, 40));
             // Four squares of side 6 at offsets 3 and 10, set against a single one of side 12 at
             // the lower right.
             for (int i = 0; i < 2; ++i)
                 for (int j = 0; j < 2; ++j)
                     p.drawRect(QRectF(3 + 7 * i, 3 + 7 * j, 6, 6));
             p.drawLine(QPointF(18, 10), QPointF(22, 14));
             p.drawRect(QRectF(17, 17, 12, 12));
         },
         true},
        {"KRV3D_icon_bin_32",
         [](QPainter& p) {
             QRadialGradient g(16, 16, 13);
             g.setColorAt(0, QColor(30, 160, 60));
             g.setColorAt(1, QColor(30, 160, 60, 0));
             p.setPen(Qt::NoPen);
             p.setBrush(g);
             p.drawEllipse(QPointF(16, 16), 13, 13);
             p.setPen(pen(QColor(10, 90, 30), 1.5));
             QPainterPath curve;
             curve.moveTo(3, 26);
             // A bell curve sampled at each pixel column. Since y grows downwards the height is
             // subtracted from 26: the peak at x = 16 lies at y = 8, and at x = 3 the curve is
             // within 0.1 of the base line.
             for (int x = 3; x <= 29; ++x)
                 curve.lineTo(x, 26 - 18 * std::exp(-(x - 16) * (x - 16) / 30.0));
             // Without this the path would be filled with the gradient brush of the disc behind
             // it.
             p.setBrush(Qt::NoBrush);
             p.drawPath(curve);
         },
         true},
        {"KRV3D_icon_2DViewer_32",
         [](QPainter& p) {
             p.setPen(pen(QColor(40, 40, 40), 1.5));
             p.setBrush(QColor(20, 20, 30));
             p.drawRect(QRectF(3, 3, 26, 26));
             spots(p, QColor(120, 230, 255));
             label(p, "2D", QColor(255, 220, 80), 10, QRectF(14, 18, 16, 12));
         },
         true},
        {"subBG",
         [](QPainter& p) {
             QLinearGradient g(0, 0, 32, 0);
             g.setColorAt(0, QColor(90, 90, 110));
             g.setColorAt(1, QColor(220, 220, 235));
             p.setPen(Qt::NoPen);
             p.setBrush(g);
             p.drawRect(QRectF(3, 6, 26, 20));
             p.setPen(pen(QColor(200, 20, 20), 3.0));
             p.drawLine(QPointF(9, 16), QPointF(23, 16));
         },
         false},
        {"KRV3D_icon_centering_32",
         [](QPainter& p) {
             p.setPen(pen(QColor(180, 30, 120), 2.0));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(16, 16), 11, 11);
             p.drawLine(QPointF(16, 2), QPointF(16, 30));
             p.drawLine(QPointF(2, 16), QPointF(30, 16));
             p.setBrush(QColor(250, 200, 40));
             p.setPen(Qt::NoPen);
             p.drawEllipse(QPointF(16, 16), 4, 4);
         },
         true},
        {"KRV3D_icon_tiltAxis_32",
         [](QPainter& p) {
             p.setPen(pen(QColor(30, 100, 200), 2.5));
             p.drawLine(QPointF(6, 28), QPointF(26, 4));
             p.setPen(pen(QColor(220, 80, 20), 2.0));
             p.setBrush(Qt::NoBrush);
             // drawArc takes sixteenths of a degree, counted counter-clockwise from three o'clock,
             // so the arc starts at 30 degrees and covers 240.
             p.drawArc(QRectF(5, 8, 22, 16), 30 * 16, 240 * 16);
             p.drawLine(QPointF(9, 21), QPointF(6, 22));
         },
         true},
        {"KRV3D_icon_reconstruction_32",
         [](QPainter& p) {
             p.setPen(pen(QColor(20, 80, 140), 1.2));
             // Each plane is shifted 3 right and 4 up from the one before and painted over it. Red
             // rises from 80 to 200, and the alpha of 200 lets the planes beneath show through.
             for (int i = 0; i < 4; ++i) {
                 p.setBrush(QColor(80 + 40 * i, 160, 220, 200));
                 QPolygonF plane;
                 plane << QPointF(4 + 3 * i, 20 - 4 * i) << QPointF(18 + 3 * i, 20 - 4 * i)
                       << QPointF(24 + 3 * i - 6, 28 - 4 * i) << QPointF(4 + 3 * i - 2, 28 - 4 * i);
                 p.drawPolygon(plane);
             }
         },
         true},
        {"KRV3D_icon_3DViewer_32",
         [](QPainter& p) {
             cell(p, QColor(40, 140, 60));
             label(p, "3D", QColor(20, 60, 160), 10, QRectF(8, 12, 16, 14));
         },
         true},
        {"cell_edit",
         [](QPainter& p) {
             cell(p, QColor(150, 40, 170));
             p.setPen(pen(QColor(200, 150, 30), 3.0));
             p.drawLine(QPointF(16, 28), QPointF(29, 15));
         },
         false},
        {"dummy",
         [](QPainter& p) {
             p.setPen(pen(QColor(120, 120, 120), 1.5));
             p.setBrush(QColor(225, 225, 225));
             p.drawEllipse(QPointF(16, 16), 13, 13);
             label(p, "?", QColor(90, 90, 90), 18, QRectF(3, 3, 26, 26));
         },
         false},
        {"maxoverlapsphere",
         [](QPainter& p) {
             for (int i = 0; i < 3; ++i) {
                 // The gradient centre lies 2 up and 2 left of the circle's centre, which puts the
                 // highlight off centre. The circles are about 8 apart with a radius of 6.5, so
                 // neighbours overlap and the later one lies in front.
                 QRadialGradient g(9 + 7 * i - 2, 12 + 4 * i - 2, 7);
                 g.setColorAt(0, QColor(255, 255, 255));
                 g.setColorAt(1, QColor(200, 60 + 60 * i, 40));
                 p.setPen(Qt::NoPen);
                 p.setBrush(g);
                 p.drawEllipse(QPointF(9 + 7 * i, 12 + 4 * i), 6.5, 6.5);
             }
         },
         false},
        {"KRV3D_icon_peakSearch_32",
         [](QPainter& p) {
             spots(p, QColor(200, 40, 40));
             p.setPen(pen(QColor(40, 40, 40), 2.0));
             // The translucent fill lets the spots drawn before it show through the circle.
             p.setBrush(QColor(200, 230, 255, 120));
             p.drawEllipse(QPointF(13, 13), 8, 8);
             p.setPen(pen(QColor(40, 40, 40), 3.5));
             p.drawLine(QPointF(19, 19), QPointF(28, 28));
         },
         true},
        {"KRV3D_icon_cell_32", [](QPainter& p) { cell(p, QColor(200, 40, 40)); }, true},
        {"KRV3D_icon_hkl_32",
         [](QPainter& p) {
             p.setPen(pen(QColor(60, 60, 60), 1.0));
             p.setBrush(QColor(250, 245, 225));
             p.drawRect(QRectF(3, 6, 26, 20));
             label(p, "hkl", QColor(150, 30, 30), 12, QRectF(3, 6, 26, 20));
         },
         true},
    };
    bool ok = true;
    for (const Entry& e : entries) {
        // save stands to the left of && so that it runs even after an earlier failure; with ok
        // first, one failed icon would stop all later ones from being written.
        ok = save(icon(e.glyph, false), QString("../icons/%1.png").arg(e.name)) && ok;
        if (e.hasShining)
            ok = save(icon(e.glyph, true), QString("../icons/%1_shining.png").arg(e.name)) && ok;
    }
    return ok;
}

// The program's logo for the About box, 100 x 100: a reciprocal-lattice plane seen through a
// unit cell, with the name below.
QImage logo()
{
    const int size = 100;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QRadialGradient ground(50, 42, 56);
    ground.setColorAt(0, QColor(40, 66, 118));
    ground.setColorAt(1, QColor(10, 18, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(2, 2, 96, 96), 14, 14);
    p.save();
    // drawLattice takes only a centre and a reach from its area and does not clip. Here its spots
    // may lie up to 55 from the centre at y = 39, well past the lower edge at 72, where the name
    // goes. The restore below lifts the clip again before the cell and the name are drawn.
    p.setClipRect(QRectF(6, 6, 88, 66));
    drawLattice(p, QRectF(6, 6, 88, 66), 12.0, QColor(170, 215, 255, 230), 14.0);
    p.restore();
    p.save();
    p.translate(26, 8);
    // The scale also widens the cell's pen, from 2.0 to 3.2.
    p.scale(1.6, 1.6);
    cell(p, QColor(255, 206, 90));
    p.restore();
    QFont name("DejaVu Sans", 10, QFont::Bold);
    name.setPixelSize(19);
    p.setFont(name);
    p.setPen(QColor(240, 244, 255));
    p.drawText(QRectF(0, 70, size, 26), Qt::AlignCenter, "KRV3D");
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before fonts can be used. It also removes the options it
    // recognises from argc and argv, so the count tested next covers only the program's own
    // arguments.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_pictures <img folder>\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    bool ok = save(splash(), "splash_KRV3D.png");
    // Three distinct hues, so that a screenshot tells which background the workspace chose.
    ok = save(background(800, 591, QColor(62, 84, 120), QColor(30, 42, 66), QColor(200, 220, 255, 110), 12.0),
              "back_800x591.png") && ok;
    ok = save(background(1024, 756, QColor(58, 110, 84), QColor(26, 56, 40), QColor(210, 255, 220, 110), 21.0),
              "back_1024x756.png") && ok;
    ok = save(background(1280, 945, QColor(102, 72, 120), QColor(50, 32, 62), QColor(245, 215, 255, 110), 30.0),
              "back_1280x945.png") && ok;
    ok = save(windowBackground(QColor(206, 216, 230), QColor(236, 242, 250)), "dataInspector.png") && ok;
    ok = save(windowBackground(QColor(222, 216, 202), QColor(242, 238, 228)), "propertyWindow.png") && ok;
    ok = drawIcons() && ok;
    ok = save(logo(), "../icons/Logo_KRV3D_100x100.png") && ok;
    return ok ? 0 : 1;
}
