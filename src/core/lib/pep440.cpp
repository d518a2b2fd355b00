/*
 * Reads version texts into their parts, then orders them or writes them back in one normal form.
 * Both public functions go through parse, which rejects non-ASCII text, matches the pattern and
 * cleans each number, so the comparing code can rely on digit strings without leading zeros and on
 * lower-case local segments. compare_versions then walks the parts from the weightiest to the
 * least, and the first difference decides.
 */
#include "lib/pep440.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVector>

namespace {

// Numbers stay digit strings without leading zeros ("" is never used; zero is "0"), so any length
// compares correctly.
using Number = QString;

// The number fields of pre, post and dev mean something only when pre_kind is not negative or the
// matching flag is set; parse then fills them, with "0" where the text gave no number.
struct Version {
    Number epoch = QStringLiteral("0");
    QVector<Number> release;
    int pre_kind = -1; // -1 none, 0 a, 1 b, 2 rc
    Number pre_n;
    bool has_post = false;
    Number post_n;
    bool has_dev = false;
    Number dev_n;
    bool has_local = false;
    QStringList local;
};

const QRegularExpression& version_pattern()
{
    // The pattern PEP 440 gives in its appendix, anchored and without case.
    static const QRegularExpression re(
        QStringLiteral("^\\s*v?"
                       "(?:(?:(?<epoch>[0-9]+)!)?"
                       "(?<release>[0-9]+(?:\\.[0-9]+)*)"
                       "(?<pre>[-_\\.]?(?<pre_l>alpha|a|beta|b|preview|pre|c|rc)[-_\\.]?(?<pre_n>[0-9]+)?)?"
                       "(?<post>(?:-(?<post_n1>[0-9]+))|(?:[-_\\.]?(?<post_l>post|rev|r)[-_\\.]?(?<post_n2>[0-9]+)?))?"
                       "(?<dev>[-_\\.]?(?<dev_l>dev)[-_\\.]?(?<dev_n>[0-9]+)?)?)"
                       "(?:\\+(?<local>[a-z0-9]+(?:[-_\\.][a-z0-9]+)*))?"
                       "\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The loop stops before the last digit, so "007" gives "7" and "000" gives "0". An empty text,
// from a label without a number, also gives "0", which makes 1.0a equal to 1.0a0.
Number number(const QString& digits)
{
    int i = 0;
    while (i < digits.size() - 1 && digits.at(i) == QLatin1Char('0'))
        ++i;
    return digits.isEmpty() ? QStringLiteral("0") : digits.mid(i);
}

int compare_numbers(const Number& a, const Number& b)
{
    // Without leading zeros the longer string is the larger number: "10" beats "9" here, where
    // comparing text would put it first. Equal lengths can then be compared as text.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool all_digits(const QString& s)
{
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Qt 5 has no hasCaptured: an unmatched group starts at -1.
bool has(const QRegularExpressionMatch& m, const QString& group)
{
    return m.capturedStart(group) >= 0;
}

std::optional<Version> parse(const QString& text)
{
    // Unicode case folding would let e.g. the Kelvin sign pass for "k": only ASCII is a version.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    const QRegularExpressionMatch m = version_pattern().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    Version v;
    if (has(m, QStringLiteral("epoch")))
        v.epoch = number(m.captured(QStringLiteral("epoch")));
    const QStringList parts = m.captured(QStringLiteral("release")).split(QLatin1Char('.'));
    for (const QString& part : parts)
        v.release << number(part);
    if (has(m, QStringLiteral("pre"))) {
        // The labels c, rc, pre and preview all end up as kind 2, so 1.0c1, 1.0pre1 and 1.0rc1 are
        // the same version.
        const QString label = m.captured(QStringLiteral("pre_l")).toLower();
        if (label == QLatin1String("a") || label == QLatin1String("alpha"))
            v.pre_kind = 0;
        else if (label == QLatin1String("b") || label == QLatin1String("beta"))
            v.pre_kind = 1;
        else
            v.pre_kind = 2;
        v.pre_n = number(m.captured(QStringLiteral("pre_n")));
    }
    if (has(m, QStringLiteral("post"))) {
        v.has_post = true;
        // A bare dash and number is a post release too: 1.0-1 fills post_n1 and reads as
        // 1.0.post1.
        v.post_n = number(has(m, QStringLiteral("post_n1")) ? m.captured(QStringLiteral("post_n1"))
                                                            : m.captured(QStringLiteral("post_n2")));
    }
    if (has(m, QStringLiteral("dev"))) {
        v.has_dev = true;
        v.dev_n = number(m.captured(QStringLiteral("dev_n")));
    }
    if (has(m, QStringLiteral("local"))) {
        v.has_local = true;
        // Any of the three separators splits, and case is dropped, so "Ubuntu-01" becomes the
        // segments "ubuntu" and "1".
        const QStringList segments =
            m.captured(QStringLiteral("local")).toLower().split(QRegularExpression(QStringLiteral("[-_.]")));
        for (const QString& s : segments)
            v.local << (all_digits(s) ? number(s) : s);
    }
    return v;
}

// Ranks for the parts PEP 440 orders around a missing value.
enum Rank { Below = 0, Present = 1, Above = 2 };

int compare_release(const QVector<Number>& a, const QVector<Number>& b)
{
    // Trailing zeros do not count: 2.1.7.6.0 is 2.1.7.6.
    int na = a.size();
    int nb = b.size();
    // At least one part stays, so 0.0 shrinks to 0 and not to an empty list.
    while (na > 1 && a.at(na - 1) == QLatin1String("0"))
        --na;
    while (nb > 1 && b.at(nb - 1) == QLatin1String("0"))
        --nb;
    for (int i = 0; i < qMin(na, nb); ++i) {
        if (const int c = compare_numbers(a.at(i), b.at(i)))
            return c;
    }
    // After the trimming a longer list ends in a non-zero part, so it is truly newer: 1.0 shrinks
    // to 1 and sorts before 1.0.1.
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

int compare_local_segment(const QString& a, const QString& b)
{
    const bool da = all_digits(a);
    const bool db = all_digits(b);
    if (da != db)
        return da ? 1 : -1; // a number sorts after a word
    if (da)
        return compare_numbers(a, b);
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare_versions(const Version& a, const Version& b)
{
    if (const int c = compare_numbers(a.epoch, b.epoch))
        return c;
    if (const int c = compare_release(a.release, b.release))
        return c;

    // A dev release of a final version (1.0.dev1) sorts before its pre-releases; a final after them.
    const auto pre_rank = [](const Version& v) {
        // With no pre-release, 1.0.dev1 ranks Below, while 1.0 and 1.0.post1.dev1 rank Above;
        // 1.0a1 is Present, between them.
        if (v.pre_kind < 0)
            return !v.has_post && v.has_dev ? Below : Above;
        return Present;
    };
    const Rank ra = pre_rank(a);
    const Rank rb = pre_rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == Present) {
        // The order of the kind values is the order of the versions: a, then b, then rc.
        if (a.pre_kind != b.pre_kind)
            return a.pre_kind < b.pre_kind ? -1 : 1;
        if (const int c = compare_numbers(a.pre_n, b.pre_n))
            return c;
    }

    if (a.has_post != b.has_post)
        return a.has_post ? 1 : -1;
    if (a.has_post) {
        if (const int c = compare_numbers(a.post_n, b.post_n))
            return c;
    }

    // Here the missing part is the newer one, the reverse of post: 1.0a1.dev1 comes before 1.0a1,
    // and 1.0.post1.dev1 before 1.0.post1.
    if (a.has_dev != b.has_dev)
        return a.has_dev ? -1 : 1;
    if (a.has_dev) {
        if (const int c = compare_numbers(a.dev_n, b.dev_n))
            return c;
    }

    if (a.has_local != b.has_local)
        return a.has_local ? 1 : -1;
    // Segments decide from left to right; when one list is the start of the other, the longer is
    // newer, so 1.0+a sorts before 1.0+a.1.
    for (int i = 0; i < qMin(a.local.size(), b.local.size()); ++i) {
        if (const int c = compare_local_segment(a.local.at(i), b.local.at(i)))
            return c;
    }
    return a.local.size() == b.local.size() ? 0 : (a.local.size() < b.local.size() ? -1 : 1);
}

} // namespace

std::optional<int> compare_pep440(const QString& a, const QString& b)
{
    const std::optional<Version> va = parse(a);
    const std::optional<Version> vb = parse(b);
    if (!va || !vb)
        return std::nullopt;
    return compare_versions(*va, *vb);
}

// Writes the parsed parts in fixed spellings, so "v01.2-ALPHA" becomes "1.2a0". Trailing zeros of
// the release stay: 1.0 and 1 keep different texts although compare_pep440 calls them equal, so
// equality must not be tested on these strings.
std::optional<QString> normalize_pep440(const QString& text)
{
    const std::optional<Version> v = parse(text);
    if (!v)
        return std::nullopt;
    QString out;
    if (v->epoch != QLatin1String("0"))
        out += v->epoch + QLatin1Char('!');
    out += QStringList(v->release.begin(), v->release.end()).join(QLatin1Char('.'));
    if (v->pre_kind >= 0) {
        // Indexed by pre_kind, so the order must match the values parse assigns.
        static const char* const labels[] = {"a", "b", "rc"};
        out += QLatin1String(labels[v->pre_kind]) + v->pre_n;
    }
    if (v->has_post)
        out += QStringLiteral(".post") + v->post_n;
    if (v->has_dev)
        out += QStringLiteral(".dev") + v->dev_n;
    if (v->has_local)
        out += QLatin1Char('+') + v->local.join(QLatin1Char('.'));
    return out;
}
