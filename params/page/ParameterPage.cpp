/*
 * Builds the parameter page and moves values between it and a TPageValues. The constructor lays
 * out every group from TParameterMap, ties each field index to its control in m_bindings, names
 * the controls, then indexes all named children in m_named, which locking, marking and the variant
 * switch look up. setValues fills the controls with m_filling set, so no fill counts as a user
 * change, and runs the input rule once at the end; values() reads the controls back over a copy of
 * what was set. Out-of-range words and refused entries are shown by palette colour and tool tips,
 * and the read-only lock paints captions red.
 */
#include "params/page/ParameterPage.h"

#include "panel/ValueIndicator.h"
#include "panel/widgets/LCD.h"
#include "panel/widgets/NumSpin.h"
#include "panel/widgets/ParamScrollBox.h"
#include "params/page/BoundedSpinBox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

// paintCaption compares against red to keep a locked caption red while disabled; any other colour
// gives way to the style's greyed text.
const QColor TParameterPage::red = Qt::red;
const QColor TParameterPage::black = Qt::black;

namespace {

// Captions and list items are read as UTF-8; object names, through name, as Latin-1.
QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

QString name(const char* text)
{
    return QString::fromLatin1(text);
}

template <class W>
W* make(QWidget* parent, const char* objectName)
{
    // A null parent is allowed: group boxes are made unparented and taken over by the layout they
    // are added to.
    auto* w = new W(parent);
    w->setObjectName(name(objectName));
    return w;
}

QLabel* label(QWidget* parent, const char* objectName, const QString& text)
{
    auto* l = make<QLabel>(parent, objectName);
    l->setText(text);
    return l;
}

// Spin boxes wide enough for their largest value, all alike within a column.
constexpr int spinWidth = 84;

TBoundedSpinBox* spinBox(QWidget* parent, const char* objectName, int min, int max, int step = 1)
{
    auto* s = make<TBoundedSpinBox>(parent, objectName);
    s->setRange(min, max);
    s->setSingleStep(step);
    s->setFixedWidth(spinWidth);
    s->setAlignment(Qt::AlignRight);
    return s;
}

TNumSpin* numSpin(QWidget* parent, const char* objectName, double min, double max, double step, const char* format)
{
    auto* s = make<TNumSpin>(parent, objectName);
    s->setMinValue(min);
    s->setMaxValue(max);
    s->setIncrement(step);
    s->setFormatStr(name(format));
    s->setFixedWidth(spinWidth);
    return s;
}

QComboBox* comboBox(QWidget* parent, const char* objectName, const QStringList& items)
{
    auto* c = make<QComboBox>(parent, objectName);
    c->addItems(items);
    // Narrow when closed, whole items when open: the columns must fit the page.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(12);
    // Starts with no item chosen, so a placeholder text can show until setValues picks one.
    c->setCurrentIndex(-1);
    return c;
}

QStringList itemsOf(const TParameterField& f)
{
    QStringList items;
    for (const char* item : f.items)
        items.append(utf8(item));
    return items;
}

// Tenths as the numeric spin shows them, with the system's decimal separator.
QString tenthsText(int tenths)
{
    // 125 tenths gives "12.5", shown as "12,5" where the system separator is a comma.
    return QString::number(tenths / 10.0, 'f', 1).replace(u'.', TValueIndicator::systemDecimalSeparator());
}

// The range of a control in its own units, for the notes.
QString shown(const TParameterField& f, int v)
{
    // Limits of a tenths field are stored in tenths, so 170 shows as 17,0; other encodings keep
    // their limits as plain numbers.
    if (f.encoding == TEncoding::tenths)
        return tenthsText(v);
    return QString::number(v);
}

QString asRead(const TParameterField& f, std::uint16_t word)
{
    switch (f.encoding) {
    case TEncoding::tenths:
        return tenthsText(word);
    // A word read for a ratio field counts fives: 40 reads as 200, the units its spin box shows.
    case TEncoding::ratioBy5:
        return QString::number(word * 5);
    default:
        return QString::number(word);
    }
}

// What a screen reader and the notes call a field: its caption, or for a
// control without one, its group's.
QString fieldName(const TParameterField& f)
{
    if (f.captionText)
        return utf8(f.captionText);
    // The group caption keeps its padding spaces, so it is trimmed.
    return utf8(TParameterMap::groupCaption(f.group)).trimmed();
}

// A radio-button set shows no choice; the exclusive group would not let the
// last checked button go.
void clearChoice(QButtonGroup* buttons)
{
    buttons->setExclusive(false);
    for (QAbstractButton* b : buttons->buttons())
        b->setChecked(false);
    buttons->setExclusive(true);
}

} // namespace

TParameterPage::TParameterPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet1"));
    setWindowTitle(QStringLiteral("Parâmetros 1"));
    // m_bindings, m_touched and m_refused are indexed like TParameterMap::fields(), one entry per
    // field, so an index names the same field in all of them and in TPageValues::fields.
    m_bindings.resize(TParameterMap::fields().size());
    m_touched.assign(TParameterMap::fields().size(), false);
    m_refused.assign(TParameterMap::fields().size(), false);
    // Naming needs the bindings that buildPage fills, and the lookup below needs every widget
    // built; a control created after this point is not found by name.
    buildPage();
    nameFields();
    // The banner starts in its editable look: yellow on black, with no text.
    setPanel4(false);
    // Locking and marking look controls up by name many times per opening.
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->objectName().isEmpty())
            m_named.insert(w->objectName(), w);
}

// ---------------------------------------------------------------- building

void TParameterPage::buildPage()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);

    // Panel4 is the lock banner above the scroll area; setPanel4 sets its colours and text.
    m_panel4 = label(this, "Panel4", QString());
    m_panel4->setAutoFillBackground(true);
    m_panel4->setMinimumHeight(m_panel4->fontMetrics().height() + 8);
    QFont bold = m_panel4->font();
    bold.setBold(true);
    m_panel4->setFont(bold);
    outer->addWidget(m_panel4);

    m_scroll = make<TParamScrollBox>(this, "ScrollBox2");
    m_scroll->setWidgetResizable(true);
    // Only vertical at the usual font sizes; a horizontal bar appears rather than
    // cutting controls off when a large system font makes the columns wider.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Panel9 is made without a parent; setWidget hands it to the scroll area.
    m_panel9 = make<QWidget>(nullptr, "Panel9");
    auto* column = new QVBoxLayout(m_panel9);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(10);
    // m_scroll must already exist here: buildParameterColumns gives it Edit2 as its focus target.
    column->addWidget(buildParameterColumns());
    column->addWidget(buildInputs());
    column->addWidget(buildSchedules());
    column->addWidget(buildSynchronism());
    column->addStretch(1);
    m_scroll->setWidget(m_panel9);
    m_scroll->captureWheel(m_panel9);
    outer->addWidget(m_scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = make<QPushButton>(this, "Button4");
    m_ok->setText(QStringLiteral("Ok"));
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    m_cancel = make<QPushButton>(this, "Button5");
    m_cancel->setText(QStringLiteral("Cancela"));
    for (QPushButton* b : {m_ok, m_cancel}) {
        b->setMinimumWidth(100);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &TParameterPage::okClicked);
    connect(m_cancel, &QPushButton::clicked, this, &TParameterPage::cancelClicked);

    // The encoder's scratch number: never shown.
    m_flutuador = numSpin(this, "flutuador", -1e9, 1e9, 1, "#0.#");
    m_flutuador->hide();
}

// The caption comes from the map; group boxes with a caption of their own use the other overload.
QGroupBox* TParameterPage::group(const char* objectName)
{
    return group(objectName, utf8(TParameterMap::groupCaption(objectName)));
}

QGroupBox* TParameterPage::group(const char* objectName, const QString& caption)
{
    // Made without a parent; the layout that takes it reparents it.
    auto* box = make<QGroupBox>(nullptr, objectName);
    box->setTitle(caption);
    return box;
}

void TParameterPage::bindField(int index, QWidget* control, QLabel* caption)
{
    const TParameterField& f = TParameterMap::fields()[index];
    TBinding& b = m_bindings[index];
    b.field = &f;
    b.caption = caption;
    // Out-of-range marks go on the caption when there is one, otherwise on the control itself.
    b.markTarget = caption ? static_cast<QWidget*>(caption) : control;
    if (caption)
        caption->setBuddy(control);
    // A refused entry is told until the field's text changes again.
    if (b.spin) {
        // A CT ratio stored as fives: a typed 37 is kept as 35.
        if (f.encoding == TEncoding::ratioBy5)
            b.spin->setGrain(5);
        connect(b.spin, &TBoundedSpinBox::entryRefused, this, [this, index](const QString& t) { refuseEntry(index, t); });
        // Every change of text clears a shown refusal; clearRefusal returns at once when none is
        // shown.
        connect(b.spin, &QSpinBox::textChanged, this, [this, index] { clearRefusal(index); });
    } else if (b.numSpin) {
        connect(b.numSpin, &TNumSpin::entryRefused, this, [this, index](const QString& t) { refuseEntry(index, t); });
        connect(b.numSpin->lineEdit(), &QLineEdit::textChanged, this, [this, index] { clearRefusal(index); });
    }
}

// The single control of a binding, or null for a radio-button field, whose buttons are reached
// through b.buttons.
QWidget* TParameterPage::controlOf(const TBinding& b)
{
    if (b.spin)
        return b.spin;
    if (b.numSpin)
        return b.numSpin;
    if (b.list)
        return b.list;
    return b.check;
}

// The widget that takes the keyboard is the one a screen reader names: for a
// numeric spin that is its line edit.
void TParameterPage::nameControl(QWidget* control, const QString& accessibleName, const QString& description)
{
    control->setAccessibleName(accessibleName);
    control->setAccessibleDescription(description);
    if (auto* s = qobject_cast<TNumSpin*>(control)) {
        s->lineEdit()->setAccessibleName(accessibleName);
        s->lineEdit()->setAccessibleDescription(description);
    }
}

// Every field of the map is named from the map, so none is left without; a
// numeric one also tells its limits in the status bar while the pointer is on it.
void TParameterPage::nameFields()
{
    for (const TBinding& b : m_bindings) {
        if (!b.field)
            continue;
        const TParameterField& f = *b.field;
        const QString group = utf8(TParameterMap::groupCaption(f.group)).trimmed();
        if (QWidget* control = controlOf(b)) {
            // Only input fields get their group as description, because the six inputs carry the
            // same controls and the group tells them apart.
            nameControl(control, fieldName(f), f.input ? group : QString());
            if (b.spin || b.numSpin)
                control->setStatusTip(
                    QStringLiteral("%1: de %2 a %3").arg(fieldName(f), shown(f, f.minimum), shown(f, f.maximum)));
        } else if (b.buttons) {
            // A radio field has no single control to name; each of its buttons gets the group as
            // description.
            for (QAbstractButton* r : b.buttons->buttons())
                r->setAccessibleDescription(group);
        }
    }
}

// Label and control, one row each, for every plain field of the group.
void TParameterPage::addFields(QGroupBox* box)
{
    // Column 0 takes the stretch, so captions fill the width and controls stay right-aligned.
    auto* grid = new QGridLayout(box);
    grid->setColumnStretch(0, 1);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    int row = 0;
    const auto fields = TParameterMap::fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TParameterField& f = fields[i];
        // Only fields of this group box that belong to no auxiliary input; input fields are built
        // by buildInput.
        if (std::strcmp(f.group, box->objectName().toLatin1().constData()) != 0 || f.input != 0)
            continue;
        // f.caption is the label's object name and captionText its text; a field without a caption
        // gets no label.
        QLabel* caption = f.caption ? label(box, f.caption, utf8(f.captionText)) : nullptr;
        QWidget* control = nullptr;
        TBinding& b = m_bindings[i];
        switch (f.encoding) {
        case TEncoding::integer:
        case TEncoding::ratioBy5:
            // The control is kept both as the row's widget and in the binding, which setValues and
            // values() read.
            control = b.spin = spinBox(box, f.control, f.minimum, f.maximum, f.step);
            connect(b.spin, &QSpinBox::valueChanged, this, [this, i] { userChanged(static_cast<int>(i)); });
            break;
        case TEncoding::tenths:
            control = b.numSpin = numSpin(box, f.control, f.minimum / 10.0, f.maximum / 10.0, 0.1, "#0.0");
            connect(b.numSpin, &TNumSpin::valueChanged, this, [this, i] { userChanged(static_cast<int>(i)); });
            break;
        case TEncoding::listIndex:
            control = b.list = comboBox(box, f.control, itemsOf(f));
            connect(b.list, &QComboBox::currentIndexChanged, this, [this, i] { userChanged(static_cast<int>(i)); });
            break;
        case TEncoding::flag:
            control = b.check = make<QCheckBox>(box, f.control);
            connect(b.check, &QCheckBox::toggled, this, [this, i] { userChanged(static_cast<int>(i)); });
            break;
        case TEncoding::engineType: {
            auto* buttons = new QVBoxLayout;
            b.buttons = m_engine = new QButtonGroup(box);
            // Button ids are the engine values 1..3, so setValues and values() use the word
            // directly as the id.
            for (int v = 1; v <= 3; ++v) {
                auto* r = make<QRadioButton>(box, TParameterMap::engineButton(v));
                r->setText(utf8(TParameterMap::engineCaption(v)));
                m_engine->addButton(r, v);
                buttons->addWidget(r);
            }
            // idToggled fires for the button turned off and for the one turned on; userChanged
            // only sets a flag, so two calls do no harm.
            connect(m_engine, &QButtonGroup::idToggled, this, [this, i] { userChanged(static_cast<int>(i)); });
            grid->addLayout(buttons, row++, 0, 1, 2);
            // Bound by hand, not through bindField: the buttons have no caption, so the group box
            // carries any out-of-range mark.
            b.field = &f;
            b.markTarget = box;
            continue;
        }
        // A sense or function field gets no control here and its binding stays empty.
        default:
            continue;
        }
        // A check box comes before its caption on one line that spans both columns.
        if (f.encoding == TEncoding::flag) {
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            line->addWidget(control);
            line->addWidget(caption, 1);
            grid->addLayout(line, row, 0, 1, 2);
        } else if (caption) {
            grid->addWidget(caption, row, 0);
            grid->addWidget(control, row, 1, Qt::AlignRight);
        } else {
            // A list without a caption of its own is named by its group.
            grid->addWidget(control, row, 0, 1, 2);
        }
        ++row;
        // Bound after the control is stored in the binding, as bindField needs.
        bindField(static_cast<int>(i), control, caption);
    }
}

QWidget* TParameterPage::buildParameterColumns()
{
    auto* host = new QWidget;
    auto* columns = new QHBoxLayout(host);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(10);
    // Three columns of equal stretch; the order of the add calls below is the order on screen.
    std::array<QVBoxLayout*, 3> col{};
    for (auto*& c : col) {
        c = new QVBoxLayout;
        c->setSpacing(8);
        columns->addLayout(c, 1);
    }
    auto add = [&](int c, const char* objectName) {
        QGroupBox* box = group(objectName);
        addFields(box);
        col[c]->addWidget(box);
        return box;
    };

    add(0, "GroupBox3");
    add(0, "GroupBox1");
    col[0]->addWidget(buildMaintenance());

    add(1, "GroupBox4");
    add(1, "GroupBox21");
    add(1, "motor");
    add(1, "GroupBox2");
    add(1, "GroupBox17");
    add(1, "GroupBox22");

    add(2, "GroupBox25");
    QGroupBox* supervision = add(2, "GroupBox20");
    // The field the wheel hands the focus to, so a spin box under the pointer
    // never takes a wheel turn as a change of its value.
    auto* edit2 = make<QLineEdit>(supervision, "Edit2");
    edit2->setFixedSize(1, 1);
    edit2->setFrame(false);
    edit2->setReadOnly(true);
    // Only the wheel puts the focus here; Tab must not stop on a field nobody sees.
    edit2->setFocusPolicy(Qt::NoFocus);
    edit2->setAccessibleName(QStringLiteral("Rolagem da página"));
    // Edit2 goes into the supervision group's grid, which addFields has just created.
    static_cast<QGridLayout*>(supervision->layout())->addWidget(edit2, 1, 0);
    m_scroll->setFocusTarget(edit2);
    add(2, "GroupBox18");
    // One group per output, saida1..saida6, below the others in the right column.
    for (int n = 1; n <= 6; ++n)
        add(2, TParameterMap::outputGroup(n));
    col[2]->addWidget(buildClock());

    for (auto* c : col)
        c->addStretch(1);
    return host;
}

QGroupBox* TParameterPage::buildMaintenance()
{
    QGroupBox* box = group("GroupBox6", QStringLiteral(" Manutenção Preventiva "));
    auto* grid = new QGridLayout(box);
    m_mnt = make<QCheckBox>(box, "mnt");
    m_mnt->setText(QStringLiteral("Marcar a próxima"));
    QLabel* l38 = label(box, "Label38", QStringLiteral("Manutenção"));
    m_button10 = make<QPushButton>(box, "Button10");
    m_button10->setText(QStringLiteral("Enviar"));
    // Built but kept hidden; locking can still find it by name.
    m_button10->hide();
    grid->addWidget(m_mnt, 0, 0);
    grid->addWidget(l38, 0, 1);
    for (int i = 0; i < 2; ++i) {
        TLCD*& lcd = m_lcds[i];
        // m_lcds[0] and [1] are LCD5 and LCD6; lcd(n) maps 5..8 onto indexes 0..3.
        lcd = make<TLCD>(box, i == 0 ? "LCD5" : "LCD6");
        lcd->setPixelOn(QColor(255, 255, 0));
        lcd->setPixelOff(QColor(32, 32, 0));
        lcd->setTamDOT(1);
        lcd->setAccessibleName(i == 0 ? QStringLiteral("Próxima manutenção") : QStringLiteral("Data da manutenção"));
        grid->addWidget(lcd, 1 + i, 0, 1, 2, Qt::AlignLeft);
    }
    return box;
}

QGroupBox* TParameterPage::buildClock()
{
    QGroupBox* box = group("GroupBox7", QStringLiteral(" Data e Hora "));
    auto* grid = new QGridLayout(box);
    m_rel = make<QCheckBox>(box, "rel");
    m_rel->setText(QStringLiteral("Sincronizar Relógio"));
    QLabel* l39 = label(box, "Label39", QStringLiteral("com o Computador"));
    m_button11 = make<QPushButton>(box, "Button11");
    m_button11->setText(QStringLiteral("Enviar"));
    m_button11->hide();
    grid->addWidget(m_rel, 0, 0);
    grid->addWidget(l39, 0, 1);
    for (int i = 2; i < 4; ++i) {
        TLCD*& lcd = m_lcds[i];
        lcd = make<TLCD>(box, i == 2 ? "LCD7" : "LCD8");
        lcd->setPixelOn(QColor(255, 255, 0));
        lcd->setPixelOff(QColor(32, 32, 0));
        lcd->setTamDOT(1);
        // i runs 2..3 for m_lcds[2..3], LCD7 and LCD8, placed in grid rows 1 and 2 below the check
        // box.
        grid->addWidget(lcd, i - 1, 0, 1, 2, Qt::AlignLeft);
    }
    m_lcds[2]->setLine1Txt(QStringLiteral("  Acertar  Relogio        "));
    m_lcds[2]->setAccessibleName(QStringLiteral("Acertar Relogio"));
    m_lcds[3]->setAccessibleName(QStringLiteral("Relógio do computador"));
    return box;
}

QGroupBox* TParameterPage::buildInput(int n)
{
    QGroupBox* box = group(TParameterMap::inputGroup(n));
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(2);
    // The map must hold an input's function field, its sense and its delay in that order: sense
    // and delay are taken as the next two indexes.
    const int fn = TParameterMap::fieldIndex(QStringLiteral("ea%1").arg(n).toLatin1().constData());
    const int sense = fn + 1;
    const int delay = fn + 2;

    m_functions[n - 1] = new QButtonGroup(box);
    // Button ids are the function values 0..10, so checkedId is the function word.
    for (int v = 0; v < TParameterMap::functionCount; ++v) {
        auto* r = make<QRadioButton>(box, TParameterMap::functionButton(n, v));
        r->setText(utf8(TParameterMap::functionCaption(v)));
        m_functions[n - 1]->addButton(r, v);
        // One row per value, rows 0..10, each button across both columns.
        grid->addWidget(r, v, 0, 1, 2);
    }
    // Bound by hand: the radio buttons have no caption, so the input's group box carries the mark
    // for both its function and its sense.
    m_bindings[fn].field = &TParameterMap::fields()[fn];
    m_bindings[fn].buttons = m_functions[n - 1];
    m_bindings[fn].markTarget = box;
    // m_filling keeps setValues from running the rule for every input it fills; it runs once when
    // filling ends.
    connect(m_functions[n - 1], &QButtonGroup::idToggled, this, [this, fn, n](int, bool on) {
        userChanged(fn);
        // Inputs 1..5 run the one-function rule on every change; input 6 locks nothing.
        if (on && n <= 5 && !m_filling)
            atualizar();
    });

    // The sense row starts after the eleven function rows and the rule line below them.
    int row = TParameterMap::functionCount;
    auto* rule = new QFrame(box);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    grid->addWidget(rule, row++, 0, 1, 2);
    m_senses[n - 1] = new QButtonGroup(box);
    // Id 1 is "Abrir para ativar", id 0 "Fechar para ativar"; values() reads no choice as 0.
    for (bool open : {true, false}) {
        auto* r = make<QRadioButton>(box, TParameterMap::senseButton(n, open));
        r->setText(open ? QStringLiteral("Abrir para ativar") : QStringLiteral("Fechar para ativar"));
        m_senses[n - 1]->addButton(r, open ? 1 : 0);
        grid->addWidget(r, row, open ? 0 : 1);
    }
    ++row;
    m_bindings[sense].field = &TParameterMap::fields()[sense];
    m_bindings[sense].buttons = m_senses[n - 1];
    m_bindings[sense].markTarget = box;
    connect(m_senses[n - 1], &QButtonGroup::idToggled, this, [this, sense] { userChanged(sense); });

    QLabel* caption = label(box, TParameterMap::delayLabel(n), QStringLiteral("Delay (segs)"));
    TBoundedSpinBox* spin = spinBox(box, TParameterMap::delayBox(n), 0, 60);
    grid->addWidget(caption, row, 0);
    grid->addWidget(spin, row, 1, Qt::AlignRight);
    grid->setColumnStretch(0, 1);
    // The spin is stored before bindField, which wires its refusal signals.
    m_bindings[delay].spin = spin;
    bindField(delay, spin, caption);
    connect(spin, &QSpinBox::valueChanged, this, [this, delay] { userChanged(delay); });
    return box;
}

QWidget* TParameterPage::buildInputs()
{
    auto* host = new QWidget;
    auto* grid = new QGridLayout(host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    for (int n = 1; n <= 6; ++n)
        grid->addWidget(buildInput(n), (n - 1) / 3, (n - 1) % 3);
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    return host;
}

QGroupBox* TParameterPage::buildSchedule(const char* objectName, const QString& caption, const char* prefix,
                                         const std::array<const char*, 6>& names, const char* daysName,
                                         const QStringList& days, const char* flagName, const QString& flagCaption,
                                         TScheduleControls& c)
{
    QGroupBox* box = group(objectName, caption);
    auto* grid = new QGridLayout(box);
    grid->setColumnStretch(4, 1);
    // Up-downs run from -1 to 24 or 60, one step past each end, so a step can reach the wrap
    // values that normaliseSchedule turns round.
    auto upDown = [&](const char* n, int max) {
        QSpinBox* s = spinBox(box, n, -1, max);
        s->setFixedWidth(56);
        return s;
    };
    auto timePanel = [&](const char* n) {
        QLabel* l = label(box, n, QStringLiteral("00:00"));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumWidth(56);
        return l;
    };
    grid->addWidget(new QLabel(QStringLiteral("Início:"), box), 0, 0);
    c.start = timePanel(names[0]);
    c.sh = upDown(names[1], TSchedules::hourMax);
    c.sm = upDown(names[2], TSchedules::minuteMax);
    grid->addWidget(c.start, 0, 1);
    grid->addWidget(c.sh, 0, 2);
    grid->addWidget(c.sm, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Término:"), box), 1, 0);
    c.end = timePanel(names[3]);
    c.eh = upDown(names[4], TSchedules::hourMax);
    c.em = upDown(names[5], TSchedules::minuteMax);
    grid->addWidget(c.end, 1, 1);
    grid->addWidget(c.eh, 1, 2);
    grid->addWidget(c.em, 1, 3);
    c.sh->setAccessibleName(QStringLiteral("Início: horas"));
    c.sm->setAccessibleName(QStringLiteral("Início: minutos"));
    c.eh->setAccessibleName(QStringLiteral("Término: horas"));
    c.em->setAccessibleName(QStringLiteral("Término: minutos"));

    // The weekly start (prefix pp) picks one day; the other schedules pick a range of days.
    QLabel* daysCaption = new QLabel(std::strcmp(prefix, "pp") == 0 ? QStringLiteral("Dia") : QStringLiteral("Dias"), box);
    QComboBox* list = comboBox(box, daysName, days);
    daysCaption->setBuddy(list);
    // The list is named by its caption, Dia or Dias.
    list->setAccessibleName(daysCaption->text());
    grid->addWidget(daysCaption, 2, 0);
    grid->addWidget(list, 2, 1, 1, 4);
    int row = 3;
    if (flagName) {
        auto* flag = make<QCheckBox>(box, flagName);
        flag->setText(flagCaption);
        grid->addWidget(flag, row++, 0, 1, 5);
        (std::strcmp(flagName, "ppcarga") == 0 ? m_ppcarga : m_hpfail) = flag;
    }
    // Only the working-hours group carries the two-line note about mains failure.
    if (std::strcmp(prefix, "h") == 0) {
        grid->addWidget(new QLabel(QStringLiteral("O grupo não funcionará fora do horário de serviço em caso"), box),
                        row++, 0, 1, 5);
        grid->addWidget(new QLabel(QStringLiteral("de falha na rede, se esta função estiver ativada."), box), row++,
                        0, 1, 5);
    }
    grid->addWidget(new QLabel(QStringLiteral("de falha no grupo"), box), row++, 0, 1, 5);
    // Long notes wrap; short captions and the time panels stay on one line.
    for (QLabel* l : box->findChildren<QLabel*>())
        l->setWordWrap(l->text().size() > 30);

    for (QSpinBox* s : {c.sh, c.sm, c.eh, c.em})
        connect(s, &QSpinBox::valueChanged, this, [this, &c] { normaliseSchedule(c); });
    // daysName selects the member that programadas fills.
    if (std::strcmp(daysName, "par71") == 0)
        m_par71 = list;
    else if (std::strcmp(daysName, "par74") == 0)
        m_par74 = list;
    else
        m_par77 = list;
    // Shown only: the schedules are not written back.
    box->setEnabled(false);
    return box;
}

QWidget* TParameterPage::buildSchedules()
{
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    QLabel* banner = label(host, "Panel10",
                           QStringLiteral("Partidas programadas e horário de serviço (Indidponível na versão Beta)"));
    banner->setFrameShape(QFrame::Panel);
    banner->setFrameShadow(QFrame::Raised);
    banner->setAlignment(Qt::AlignCenter);
    banner->setMinimumHeight(banner->fontMetrics().height() + 10);
    column->addWidget(banner);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // Three items; with the leading "off" item each of these lists has 4, the count decode accepts
    // for working and peak days.
    const QStringList fourDays = {QStringLiteral("Segunda a sexta"), QStringLiteral("Segunda a sábado"),
                                  QStringLiteral("Todos os dias")};
    row->addWidget(buildSchedule("GroupBox16", QStringLiteral("Funcionamento em horário de ponta"), "hp",
                                 {"hpini", "hpih", "hpim", "hpfim", "hpfh", "hpfm"}, "par77",
                                 QStringList{QStringLiteral("Desativado")} + fourDays, "hpfail",
                                 QStringLiteral("Rede assume a carga se o grupo falhar"), m_peak),
                   1);
    // Nine items, the last empty, matching weeklyDayItems.
    row->addWidget(buildSchedule("GroupBox23", QStringLiteral(" Partida semanal "), "pp",
                                 {"ppini", "ppih", "ppim", "ppfim", "ppfh", "ppfm"}, "par71",
                                 {QStringLiteral("Desativado"), QStringLiteral("Domingo"),
                                  QStringLiteral("Segunda-Feira"), QStringLiteral("Terça-Feira"),
                                  QStringLiteral("Quarta-Feira"), QStringLiteral("Quinta-Feira"),
                                  QStringLiteral("Sexta-Feira"), QStringLiteral("Sábado"), QString()},
                                 "ppcarga", QStringLiteral("Assumir a carga durante o exercício semanal"), m_weekly),
                   1);
    row->addWidget(buildSchedule("GroupBox24", QStringLiteral(" Horário de trabalho "), "h",
                                 {"hini", "hih", "him", "hfim", "hfh", "hfm"}, "par74",
                                 QStringList{QStringLiteral("Sem limitação horária")} + fourDays, nullptr, QString(),
                                 m_working),
                   1);
    column->addLayout(row);
    return host;
}

QWidget* TParameterPage::buildSynchronism()
{
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    QLabel* sol1 = label(host, "sol1", QStringLiteral("Sincronismo e Rampa (Solvane)"));
    sol1->setFrameShape(QFrame::Panel);
    sol1->setAlignment(Qt::AlignCenter);
    QGroupBox* sol2 = group("sol2", QStringLiteral(" Parâmetros de sincronismo "));
    auto* grid = new QGridLayout(sol2);
    struct Cell {
        int row, col;
        const char* caption;
        QWidget* control;
    };
    const QString t = QString();
    auto spin = [&](const char* n, int min, int max, int step = 1) { return spinBox(sol2, n, min, max, step); };
    // These controls are not in m_bindings: setValues and values() never touch them.
    const Cell cells[] = {
        {0, 0, "TC Rede (XXX/5)", spin("SpinEdit9", 10, 2500, 5)},
        {0, 1, "Transição", comboBox(sol2, "ComboBox4", {QStringLiteral("Aberta"), QStringLiteral("Fechada"),
                                                          QStringLiteral("Rampa")})},
        {0, 2, "Escorregamento", numSpin(sol2, "NumSpin4", 0, 1.0, 0.1, "#0.00")},
        {0, 3, "Comp. reativos", spin("SpinEdit1", 5, 60)},
        {1, 0, "TC GMG (XXX/5)", spin("SpinEdit4", 1, 60)},
        {1, 1, "Dif. Tensão (V)", numSpin(sol2, "NumSpin1", 45.0, 62.0, 0.1, "#0.0")},
        {1, 2, "Perm. 'em fase' (s)", spin("SpinEdit8", 2, 120)},
        {1, 3, "Potência GMG (kW)", spin("SpinEdit3", 5, 60)},
        {2, 0, "Primário de TP", spin("SpinEdit2", 222, 520)},
        {2, 1, "Dif. Frequência (Hz)", numSpin(sol2, "NumSpin3", 0, 1.0, 0.1, "#0.00")},
        {2, 2, "Tempo max rampa (s)", spin("SpinEdit10", 30, 2500, 10)},
        {2, 3, "Potência inversa máxima (%)", spin("SpinEdit5", 5, 60)},
        {3, 0, "Secundário de TP", spin("SpinEdit6", 2, 60)},
        {3, 1, "Dif. Fase (Graus)", numSpin(sol2, "NumSpin2", 51.0, 65.0, 0.1, "#0.0")},
        {3, 2, "Inclinação da rampa", spin("SpinEdit11", 5, 60)},
        {3, 3, "Delay Potência inversa (s)", spin("SpinEdit7", 5, 60)},
        {4, 3, "Aux Reg Velocidade", comboBox(sol2, "ComboBox1", {QStringLiteral("Ação direta"),
                                                                   QStringLiteral("Ação inversa")})},
    };
    // Each label sits in an even grid column with its control to its right: cells of col 3 use
    // grid columns 6 and 7.
    for (const Cell& c : cells) {
        auto* l = new QLabel(utf8(c.caption), sol2);
        l->setBuddy(c.control);
        nameControl(c.control, l->text(), QString());
        grid->addWidget(l, c.row, c.col * 2);
        grid->addWidget(c.control, c.row, c.col * 2 + 1);
    }
    column->addWidget(sol1);
    column->addWidget(sol2);
    m_sol1 = sol1;
    m_sol2 = sol2;
    // The section is built hidden.
    hideSynchronism();
    return host;
}

// ---------------------------------------------------------------- values

void TParameterPage::setValues(const TPageValues& values)
{
    // m_filling makes userChanged and the inputs' rule hook ignore the signals that the fills
    // below raise.
    m_filling = true;
    m_values = values;
    // A new page starts untouched; values() reports which fields the user changes after this.
    m_touched.assign(m_touched.size(), false);
    for (std::size_t i = 0; i < m_bindings.size(); ++i) {
        const TBinding& b = m_bindings[i];
        const TFieldValue& v = values.fields[i];
        if (!b.field)
            continue;
        // A refusal left from the previous entry is dropped before the new value shows.
        clearRefusal(static_cast<int>(i));
        if (!v.present) {
            // Not this controller's (input 6 of the basic one): nothing from another page stays chosen.
            if (b.buttons)
                clearChoice(b.buttons);
            continue;
        }
        switch (b.field->encoding) {
        case TEncoding::integer:
        case TEncoding::ratioBy5:
            b.spin->setValue(v.value);
            break;
        case TEncoding::tenths:
            // Tenths 125 shows as 12.5.
            b.numSpin->setValue(v.value / 10.0);
            break;
        case TEncoding::listIndex:
            // An index outside the list shows as no item with the word in the
            // placeholder, not as an extra item: an item could be picked again
            // once left, and the index is the word, so it has no room for one.
            b.list->setPlaceholderText(v.outOfRange ? QStringLiteral("fora da faixa: %1").arg(v.word) : QString());
            b.list->setCurrentIndex(v.value);
            break;
        case TEncoding::flag:
            // Only 1 ticks the box; any other word leaves it clear.
            b.check->setChecked(v.value == 1);
            break;
        case TEncoding::sense:
            // 1 picks "Abrir para ativar"; every other word picks "Fechar para ativar".
            b.buttons->button(v.value == 1 ? 1 : 0)->setChecked(true);
            break;
        case TEncoding::function:
        case TEncoding::engineType:
            // A value outside the set shows no choice: one left from an earlier
            // page would be shown, and would grey other inputs, while "Ok"
            // sends the word as read.
            if (v.value == TFieldValue::none)
                clearChoice(b.buttons);
            else
                b.buttons->button(v.value)->setChecked(true);
            break;
        }
        // Marked after the control is set, while m_filling still keeps userChanged from clearing
        // the mark.
        showOutOfRange(b, v);
    }
    m_filling = false;
    // The input rule runs once, on the full set of functions.
    atualizar();
}

TPageValues TParameterPage::values() const
{
    // Starts from the values last set, so fields without a binding or not present go back as they
    // came.
    TPageValues out = m_values;
    for (std::size_t i = 0; i < m_bindings.size(); ++i) {
        const TBinding& b = m_bindings[i];
        TFieldValue& v = out.fields[i];
        if (!b.field || !v.present)
            continue;
        v.touched = m_touched[i];
        switch (b.field->encoding) {
        case TEncoding::integer:
        case TEncoding::ratioBy5:
            v.value = b.spin->value();
            break;
        case TEncoding::tenths:
            // Nearest tenth; an exact half goes to the even neighbour.
            v.value = static_cast<int>(std::nearbyint(b.numSpin->value() * 10.0));
            break;
        case TEncoding::listIndex:
            // -1 when no item is chosen.
            v.value = b.list->currentIndex();
            break;
        case TEncoding::flag:
            v.value = b.check->isChecked() ? 1 : 0;
            break;
        case TEncoding::sense:
            // No choice reads as 0, "Fechar para ativar".
            v.value = b.buttons->checkedId() == 1 ? 1 : 0;
            break;
        case TEncoding::function:
        case TEncoding::engineType:
            // -1 from a group with no checked button becomes TFieldValue::none.
            v.value = b.buttons->checkedId() < 0 ? TFieldValue::none : b.buttons->checkedId();
            break;
        }
    }
    return out;
}

void TParameterPage::userChanged(int index)
{
    if (m_filling)
        return;
    m_touched[index] = true;
    // Once the user has chosen a value, the controller's odd word is gone.
    if (m_values.fields[index].outOfRange)
        showOutOfRange(m_bindings[index], TFieldValue{});
}

void TParameterPage::showOutOfRange(const TBinding& b, const TFieldValue& v)
{
    QWidget* target = b.markTarget;
    if (!target)
        return;
    const bool mark = v.present && v.outOfRange;
    // One mark per target: an input group carries its function and its sense.
    if (!mark && target->property("outOfRangeOf").toString() != name(b.field->control))
        return;
    if (mark) {
        const TParameterField& f = *b.field;
        // A tenths field read as 500 with limits 170..440 gives, with a comma separator, "Valor no
        // controlador: 50,0 (fora da faixa 17,0..44,0)".
        const QString note = QStringLiteral("Valor no controlador: %1 (fora da faixa %2..%3)")
                                 .arg(asRead(f, v.word), shown(f, f.minimum), shown(f, f.maximum));
        target->setToolTip(note);
        // The owner's control name is stored on the target, so only that field can take the mark
        // away.
        target->setProperty("outOfRangeOf", name(f.control));
        setMarked(target, true);
        if (b.caption && b.caption != target)
            b.caption->setToolTip(note);
    } else {
        target->setToolTip(QString());
        target->setProperty("outOfRangeOf", QVariant());
        setMarked(target, false);
    }
}

// The value typed was not taken: the field is marked and says why where the
// user is looking (a tip at the field, the status bar); it keeps, and "Ok"
// sends, the value it shows.
void TParameterPage::refuseEntry(int index, const QString& typed)
{
    const TBinding& b = m_bindings[index];
    const TParameterField& f = *b.field;
    QWidget* control = controlOf(b);
    // Only spin and numeric-spin bindings connect entryRefused, so one of the two is set.
    const QString kept = b.spin ? b.spin->text() : b.numSpin->text();
    const QString note = QStringLiteral("%1: \"%2\" não aceito; digite de %3 a %4. Continua %5.")
                             .arg(fieldName(f), typed.trimmed(), shown(f, f.minimum), shown(f, f.maximum), kept);
    m_refused[index] = true;
    control->setToolTip(note);
    QPalette p = control->palette();
    // The field's base takes the mark colour until clearRefusal restores it.
    p.setColor(QPalette::Base, QColor(outOfRangeMark));
    control->setPalette(p);
    // The tip shows just below the control, and only while it is visible.
    if (control->isVisible())
        QToolTip::showText(control->mapToGlobal(QPoint(0, control->height())), note, control);
    QStatusTipEvent tip(note);
    // Sent to the control, the status tip travels up the parent chain to whatever shows status
    // messages.
    QCoreApplication::sendEvent(control, &tip);
}

void TParameterPage::clearRefusal(int index)
{
    // Returns at once unless a refusal is shown, so the per-keystroke signal costs little.
    if (!m_refused[index])
        return;
    m_refused[index] = false;
    QWidget* control = controlOf(m_bindings[index]);
    control->setToolTip(QString());
    QPalette p = control->palette();
    // The base colour is taken back from the parent, not saved at refusal time.
    p.setColor(QPalette::Base, control->parentWidget()->palette().color(QPalette::Base));
    control->setPalette(p);
}

// Marked by its background colour: a palette is cheap to change, a style
// sheet is not, and a page may open with many odd words.
void TParameterPage::setMarked(QWidget* target, bool on)
{
    QPalette p = target->palette();
    // Colours come from the page's palette, so unmarking restores the page's look, not the
    // widget's earlier one.
    const QColor normal = palette().color(QPalette::Window);
    p.setColor(QPalette::Window, on ? QColor(outOfRangeMark) : normal);
    p.setColor(QPalette::Button, on ? QColor(outOfRangeMark) : palette().color(QPalette::Button));
    target->setPalette(p);
    // The window colour paints only while the widget fills its background; turned off, the
    // parent's background shows through again.
    target->setAutoFillBackground(on);
}

// ---------------------------------------------------------------- locking and marking

QWidget* TParameterPage::named(const char* objectName) const
{
    // Null for a name not present when the constructor built m_named.
    return m_named.value(name(objectName));
}

void TParameterPage::paintCaption(QWidget* w, const QColor& colour)
{
    if (!w)
        return;
    QPalette p = w->palette();
    // Only the text colour changes, in the active and inactive groups alike, so a change of focus
    // does not undo it.
    p.setColor(QPalette::Active, QPalette::WindowText, colour);
    p.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    // A locked control stays red while disabled. Black gives way to the greyed
    // text of the style when the control is disabled for another reason (the
    // input rule, the basic controller's input 6): disabled must look it.
    p.setColor(QPalette::Disabled, QPalette::WindowText,
               colour == red ? colour : QApplication::palette(w).color(QPalette::Disabled, QPalette::WindowText));
    w->setPalette(p);
}

void TParameterPage::lock(const std::vector<const char*>& targets)
{
    // Disables only; red_or_black paints the captions of whatever ends up disabled.
    for (const char* t : targets)
        if (QWidget* w = named(t))
            w->setEnabled(false);
}

void TParameterPage::red_or_black()
{
    for (const TMarkingRow& row : TParameterMap::markingRows()) {
        QWidget* control = named(row.control);
        // Enabled controls keep their caption colour; this never paints a caption black.
        if (!control || control->isEnabled())
            continue;
        for (const char* c : row.captions)
            paintCaption(named(c), red);
    }
}

void TParameterPage::vermelho()
{
    // Read-only: Ok goes first, then every lockable control with its captions in red, then the
    // uncaptioned ones, then the red banner.
    m_ok->setEnabled(false);
    for (const TMarkingRow& row : TParameterMap::markingRows()) {
        if (QWidget* control = named(row.control))
            control->setEnabled(false);
        for (const char* c : row.captions)
            paintCaption(named(c), red);
    }
    // Each name listed there must exist on the page, since the lookup result is used directly.
    for (const char* n : TParameterMap::uncaptionedLocks())
        named(n)->setEnabled(false);
    setPanel4(true);
}

void TParameterPage::preto()
{
    for (const TMarkingRow& row : TParameterMap::markingRows()) {
        if (QWidget* control = named(row.control))
            control->setEnabled(true);
        for (const char* c : row.captions)
            paintCaption(named(c), black);
    }
    m_ok->setEnabled(true);
    for (const char* n : TParameterMap::uncaptionedLocks())
        named(n)->setEnabled(true);
    // Input 6 is enabled along with everything else, then applyVariant disables it again on the
    // basic controller; this order must stay.
    for (QWidget* w : inputSixControls())
        w->setEnabled(true);
    setPanel4(false);
    // The basic controller has no input 6: its controls stay as its variant left them.
    applyVariant(m_synchronising);
}

void TParameterPage::setPanel4(bool readOnly)
{
    QPalette p = m_panel4->palette();
    // Read-only shows readOnlyMessage in white on red; otherwise the banner is yellow on black
    // with no text.
    p.setColor(QPalette::Window, readOnly ? QColor(Qt::red) : QColor(Qt::black));
    p.setColor(QPalette::WindowText, readOnly ? QColor(Qt::white) : QColor(Qt::yellow));
    m_panel4->setPalette(p);
    m_panel4->setText(readOnly ? readOnlyMessage : QString());
}

std::vector<QWidget*> TParameterPage::inputSixControls() const
{
    // Fifteen widgets: the 11 function buttons, the delay label and box, and both sense buttons.
    std::vector<QWidget*> out;
    for (int v = 0; v < TParameterMap::functionCount; ++v)
        out.push_back(named(TParameterMap::functionButton(6, v)));
    out.push_back(named(TParameterMap::delayLabel(6)));
    out.push_back(named(TParameterMap::delayBox(6)));
    out.push_back(named(TParameterMap::senseButton(6, true)));
    out.push_back(named(TParameterMap::senseButton(6, false)));
    return out;
}

// ---------------------------------------------------------------- inputs, schedules, variant

void TParameterPage::atualizar()
{
    TInputFunctionRule::TSelection selected{};
    // checkedId is -1 for an input with no choice.
    for (int n = 0; n < 6; ++n)
        selected[n] = m_functions[n]->checkedId();
    // The rule gets all six selections and the model code and returns a state for every function
    // button of every input.
    const TInputFunctionRule::TButtons states = TInputFunctionRule::atualizar(selected, m_modelCode);
    for (int n = 0; n < 6; ++n)
        for (int v = 0; v < TParameterMap::functionCount; ++v)
            if (states[n][v] != TButtonState::leave)
                m_functions[n]->button(v)->setEnabled(states[n][v] == TButtonState::enable);
}

// An end minute stepped from 10:59 to 10:60 arrives here as 60 and is written back as 11:00.
void TParameterPage::normaliseSchedule(TScheduleControls& c)
{
    TTimePair t{c.sh->value(), c.sm->value(), c.eh->value(), c.em->value()};
    TSchedules::normalise(t);
    // Written back with signals blocked, so these writes do not call this method again.
    for (auto [box, v] : {std::pair{c.sh, t.startHour}, {c.sm, t.startMinute}, {c.eh, t.endHour}, {c.em, t.endMinute}}) {
        const QSignalBlocker quiet(box);
        box->setValue(v);
    }
    // The panels show the normalised times with two digits each, as in 09:05.
    c.start->setText(TSchedules::timeText(c.sh->value(), c.sm->value()));
    c.end->setText(TSchedules::timeText(c.eh->value(), c.em->value()));
}

void TParameterPage::ponta()
{
    normaliseSchedule(m_peak);
}

void TParameterPage::periodica()
{
    normaliseSchedule(m_weekly);
}

void TParameterPage::hab_ini()
{
    normaliseSchedule(m_working);
}

void TParameterPage::programadas(const TScheduleValues& s)
{
    // Boxes are set with signals blocked, so normalisation runs once per pair through periodica,
    // hab_ini and ponta rather than once for each box.
    auto setPair = [](TScheduleControls& c, const TTimePair& t) {
        for (auto [box, v] : {std::pair{c.sh, t.startHour}, {c.sm, t.startMinute}, {c.eh, t.endHour},
                              {c.em, t.endMinute}}) {
            const QSignalBlocker quiet(box);
            box->setValue(v);
        }
    };
    setPair(m_weekly, s.weekly);
    m_ppcarga->setChecked(s.weeklyTakesLoad);
    // -1 from decode leaves the list with no item.
    m_par71->setCurrentIndex(s.weeklyDay);
    periodica();
    setPair(m_working, s.working);
    m_par74->setCurrentIndex(s.workingDays);
    hab_ini();
    setPair(m_peak, s.peak);
    m_hpfail->setChecked(s.peakMainsOnFailure);
    m_par77->setCurrentIndex(s.peakDays);
    ponta();
    atualizar();
}

void TParameterPage::applyVariant(bool synchronising)
{
    // Kept so that preto can restore the variant's state after unlocking.
    m_synchronising = synchronising;
    // Every name here must be present on the page, since the lookups are used directly.
    for (const char* n : {"p14", "rtc"})
        named(n)->setVisible(!synchronising);
    for (const char* n : {"_crd", "crd", "_cgr", "cgr"})
        named(n)->setVisible(synchronising);
    for (const char* n : {"saida5", "saida6"})
        named(n)->setEnabled(synchronising);
    // Input 6 is editable from the first opening on the synchronising
    // controller; its function buttons then follow the input rule.
    for (QWidget* w : inputSixControls())
        w->setEnabled(synchronising);
    // Only on the synchronising controller: input 6's buttons were just enabled wholesale and the
    // rule narrows them.
    if (synchronising)
        atualizar();
    // Engine buttons end enabled in both variants.
    for (int v = 1; v <= 3; ++v)
        named(TParameterMap::engineButton(v))->setEnabled(true);
}

void TParameterPage::hideSynchronism()
{
    m_sol1->hide();
    m_sol2->hide();
}

TLCD* TParameterPage::lcd(int n) const
{
    // 5..8 name LCD5..LCD8, held in m_lcds[0..3]; any other n gives null.
    return n >= 5 && n <= 8 ? m_lcds[n - 5] : nullptr;
}
