/*
 * Builds the hidden unit chooser: two buttons, three vertical rules and 100 radio buttons placed
 * four to a row. A click on a unit paints every caption black, paints that one red and records its
 * number. setUnitNames swaps the numbered captions for registry names, hides the unnamed buttons
 * and selects the first unit again. Button clicks leave as connectClicked and registerClicked, and
 * registerClicked fires only once names are set.
 */
#include "panel/widgets/GeneratorUnitsPanel.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {
// Left edges of the four unit columns; the rules sit in the gaps between them.
constexpr int columnLefts[4] = {10, 246, 482, 722};
constexpr int ruleLefts[3] = {238, 474, 713};
// Only units 1 to 28 react to a click with the highlight; 1 to 39 are reset.
constexpr int handledUnits = 28;
constexpr int resetUnits = 39;
} // namespace

TGeneratorUnitsPanel::TGeneratorUnitsPanel(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Panel5"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Created at this frame geometry and hidden at the end of the constructor.
    setGeometry(1308, 220, 281, 129);

    auto* caption = new QLabel(QStringLiteral("Panel5"), this);
    caption->setAlignment(Qt::AlignCenter);
    caption->setGeometry(0, 0, 281, 129);

    auto* connectButton = new QPushButton(QStringLiteral("Conectar"), this);
    connectButton->setObjectName(QStringLiteral("Button2"));
    connectButton->setGeometry(8, 16, 169, 33);
    connect(connectButton, &QPushButton::clicked, this, &TGeneratorUnitsPanel::connectClicked);
    auto* registerButton = new QPushButton(QStringLiteral("Cadastrar Unidade"), this);
    registerButton->setObjectName(QStringLiteral("Button6"));
    registerButton->setGeometry(192, 16, 169, 33);
    // With no names set, the click emits nothing.
    connect(registerButton, &QPushButton::clicked, this, [this] {
        if (!m_names.isEmpty())
            emit registerClicked();
    });

    for (int i = 0; i < 3; ++i) {
        auto* rule = new QFrame(this);
        rule->setObjectName(QStringLiteral("Shape%1").arg(i + 1));
        // The rules run 610 pixels down from the first unit row.
        rule->setGeometry(ruleLefts[i], 72, 3, 610);
        rule->setAutoFillBackground(true);
        QPalette pal = rule->palette();
        pal.setColor(QPalette::Window, Qt::gray);
        rule->setPalette(pal);
    }

    QFont unitFont(QStringLiteral("MS Sans Serif"));
    unitFont.setPixelSize(16);
    for (int n = 1; n <= unitCount; ++n) {
        auto* button = new QRadioButton(unitCaption(n), this);
        button->setObjectName(QStringLiteral("ug%1").arg(n));
        button->setGeometry(unitGeometry(n));
        button->setFont(unitFont);
        connect(button, &QRadioButton::clicked, this, [this, n] {
            // A unit past 28 reacts only when it carries a name.
            if (n <= handledUnits || n <= namedUnits())
                unitClicked(n);
        });
        m_units[n - 1] = button;
    }
    // Unit 1 starts checked and red, though m_selectedUnit stays 0 until a unit is clicked.
    m_units[0]->setChecked(true);
    paintCaption(m_units[0], Qt::red);
    hide();
}

QRect TGeneratorUnitsPanel::unitGeometry(int number)
{
    // Units fill rows of four: unit 6 is column 1, row 1, at (246, 104); unit 100 is column 3, row
    // 24, at (722, 656).
    const int column = (number - 1) % 4;
    const int row = (number - 1) / 4;
    return QRect(columnLefts[column], 80 + 24 * row, 225, 17);
}

// Units beyond 17 were never numbered and all read as unit 001.
QString TGeneratorUnitsPanel::unitCaption(int number)
{
    const int shown = number <= 17 ? number : 1;
    return QStringLiteral("Unidade Geradora %1").arg(shown, 3, 10, QLatin1Char('0'));
}

void TGeneratorUnitsPanel::ug_preto()
{
    // Every named unit can be the highlighted one.
    const int reset = std::max(resetUnits, namedUnits());
    for (int n = 1; n <= reset; ++n)
        paintCaption(m_units[n - 1], Qt::black);
}

void TGeneratorUnitsPanel::setUnitNames(const QStringList& names)
{
    // Names beyond the 100th are ignored.
    m_names = names.mid(0, unitCount);
    const int named = namedUnits();
    for (int n = 1; n <= unitCount; ++n) {
        QRadioButton* button = m_units[n - 1];
        button->setText(named > 0 && n <= named ? m_names[n - 1] : unitCaption(n));
        // Without names all 100 buttons show; with names only the named ones do.
        button->setVisible(named == 0 || n <= named);
        paintCaption(button, Qt::black);
    }
    // The selection starts again at the first unit, as when the panel was made.
    m_units[0]->setChecked(true);
    paintCaption(m_units[0], Qt::red);
    // Selection is 1 with names and 0 without, even though unit 1 is checked either way.
    m_selectedUnit = named > 0 ? 1 : 0;
}

void TGeneratorUnitsPanel::unitClicked(int number)
{
    ug_preto();
    paintCaption(m_units[number - 1], Qt::red);
    // Numbers reach at most 100, so they fit in quint8.
    m_selectedUnit = static_cast<quint8>(number);
}

void TGeneratorUnitsPanel::paintCaption(QRadioButton* button, const QColor& colour)
{
    QPalette pal = button->palette();
    // Both roles are set, since the style may paint a radio button's text in either.
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::ButtonText, colour);
    button->setPalette(pal);
}
