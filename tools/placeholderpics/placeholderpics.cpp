// Placeholder pictures: one PNG per line of a picture table, in a colour of its own with its name written on it.
//
// Table lines: "relative/path.png WIDTH HEIGHT [X Y W H]"; '#' starts a comment. With a box, only the
// box is drawn and the rest of the picture is transparent (a message that must leave buttons free
// beneath it). A path may hold groups
// "{a,b,c}", each expanded to one picture per choice (several groups multiply). With --lang the
// set is the one of that language code: the code is written beside the name.
// --qrc FILE writes a resource list of the pictures (prefix "/", aliases the relative paths).
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

struct stPicture_t {
    QString path;
    int width;
    int height;
    QRect box;  // the drawn part; the whole picture when empty
};

// "a{x,y}b{1,2}" -> a x b 1, a x b 2, a y b 1, a y b 2.
QStringList expand(const QString& pattern)
{
    const int open = pattern.indexOf(QLatin1Char('{'));
    const int close = open < 0 ? -1 : pattern.indexOf(QLatin1Char('}'), open);
    if (close < 0) {
        return {pattern};
    }
    QStringList out;
    const QStringList rest = expand(pattern.mid(close + 1));
    for (const QString& choice : pattern.mid(open + 1, close - open - 1).split(QLatin1Char(','))) {
        for (const QString& tail : rest) {
            out << pattern.left(open) + choice + tail;
        }
    }
    return out;
}

bool readTable(const QString& file, QList<stPicture_t>* pictures)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fprintf(stderr, "placeholderpics: cannot read %s\n", qPrintable(file));
        return false;
    }
    int number = 0;
    while (!in.atEnd()) {
        ++number;
        QString line = QString::fromUtf8(in.readLine());
        line = line.left(line.indexOf(QLatin1Char('#'))).trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
        bool wide = false;
        bool high = false;
        const int width = fields.value(1).toInt(&wide);
        const int height = fields.value(2).toInt(&high);
        QRect box;
        bool boxed = fields.size() == 7;
        if (boxed) {
            int numbers[4] = {};
            for (int k = 0; k < 4 && boxed; ++k) {
                numbers[k] = fields[3 + k].toInt(&boxed);
            }
            box = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
            boxed = boxed && box.width() >= 1 && box.height() >= 1 && QRect(0, 0, width, height).contains(box);
        }
        if ((fields.size() != 3 && !boxed) || !wide || !high || width < 1 || height < 1 ||
            fields[0].startsWith('/') || fields[0].contains(QLatin1String(".."))) {
            fprintf(stderr, "placeholderpics: %s:%d: expected \"path width height [x y w h]\"\n", qPrintable(file),
                    number);
            return false;
        }
        for (const QString& path : expand(fields[0])) {
            pictures->append({path, width, height, box});
        }
    }
    return true;
}

// The same name gives the same colour in every build and every language.
QColor colourOf(const QString& name)
{
    quint32 hash = 2166136261u;
    for (const QChar c : name) {
        hash = (hash ^ c.unicode()) * 16777619u;
    }
    return QColor::fromHsv(static_cast<int>(hash % 360), 120 + static_cast<int>((hash >> 9) % 100),
                           150 + static_cast<int>((hash >> 17) % 90));
}

QImage draw(const stPicture_t& picture, const QString& lang)
{
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    const QColor colour = colourOf(QFileInfo(picture.path).fileName());
    const QRect box = picture.box.isEmpty() ? QRect(0, 0, picture.width, picture.height) : picture.box;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(box, colour);
    painter.setPen(colour.darker(180));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    QString text = QFileInfo(picture.path).completeBaseName();
    if (!lang.isEmpty()) {
        text += QStringLiteral(" [") + lang + QLatin1Char(']');
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(qBound(6, box.height() / 3, 18));
    painter.setFont(font);
    painter.setPen(colour.value() > 128 ? Qt::black : Qt::white);
    painter.drawText(box.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWrapAnywhere, text);
    return image;
}

int usage()
{
    fprintf(stderr, "usage: placeholderpics --table FILE --out DIR [--lang CODE] [--qrc FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString table;
    QString out;
    QString lang;
    QString qrc;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--table")) {
            table = args[i + 1];
        } else if (args[i] == QLatin1String("--out")) {
            out = args[i + 1];
        } else if (args[i] == QLatin1String("--lang")) {
            lang = args[i + 1];
        } else if (args[i] == QLatin1String("--qrc")) {
            qrc = args[i + 1];
        } else {
            return usage();
        }
    }
    if (table.isEmpty() || out.isEmpty() || args.size() % 2 == 0) {
        return usage();
    }
    QList<stPicture_t> pictures;
    if (!readTable(table, &pictures)) {
        return 1;
    }
    QString list = QStringLiteral("<RCC>\n<qresource prefix=\"/\">\n");
    const QDir dir(out);
    for (const stPicture_t& picture : pictures) {
        const QString file = dir.absoluteFilePath(picture.path);
        if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !draw(picture, lang).save(file, "PNG")) {
            fprintf(stderr, "placeholderpics: cannot write %s\n", qPrintable(file));
            return 1;
        }
        list += QStringLiteral("  <file alias=\"%1\">%2</file>\n").arg(picture.path, file);
    }
    list += QStringLiteral("</qresource>\n</RCC>\n");
    if (!qrc.isEmpty()) {
        QFile listFile(qrc);
        if (!listFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || listFile.write(list.toUtf8()) < 0) {
            fprintf(stderr, "placeholderpics: cannot write %s\n", qPrintable(qrc));
            return 1;
        }
    }
    return 0;
}
