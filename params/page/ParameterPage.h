#pragma once
// The first parameter page ("Parâmetros 1"): every control of the parameter
// map laid out in group boxes, the read-only bar, the schedules, the
// maintenance and clock groups, and "Ok" / "Cancela". It only shows values
// and forwards input: the decode and the encode are plain logic, and the
// window decides when the page opens and what happens on "Ok".
#include "params/InputFunctionRule.h"
#include "params/PageValues.h"
#include "params/Schedules.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TBoundedSpinBox;
class TLCD;
class TNumSpin;
class TParamScrollBox;

class TParameterPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString readOnlyMessage =
        QStringLiteral("  Parametrização protegida por senha. Alteração de parâmetros não permitida.");
    static inline const QString outOfRangeMark = QStringLiteral("#ffd54f"); // amber: red means locked

    explicit TParameterPage(QWidget* parent = nullptr);

    // Fills every control decoded for this controller (the full decode's
    // filling), marks words that lay outside their control's range, and
    // re-applies the one-function-per-input rule.
    void setValues(const TPageValues& values);
    // What the controls hold now, with the fields the user changed marked as touched.
    TPageValues values() const;

    // The model code the last decode ran with; the input rule reads it.
    void setModelCode(std::uint16_t code) { m_modelCode = code; }
    std::uint16_t modelCode() const { return m_modelCode; }

    // Restricted access: disables the named lock targets (controls or groups).
    void lock(const std::vector<const char*>& targets);

    // Marking: red captions for every disabled control of the marking rows.
    void red_or_black();
    // The read-only lock: "Ok" and every parameter control disabled, the red bar.
    void vermelho();
    // Unlock and clean: everything enabled again (but what the panel variant
    // keeps disabled), captions black, the bar black and empty.
    void preto();

    // One function per auxiliary input.
    void atualizar();

    // Schedules: decode into the three groups, then the input rule.
    void programadas(const TScheduleValues& s);
    void ponta();
    void periodica();
    void hab_ini();

    // Panel variant: the basic controller shows the CT ratio and has no input 6
    // or outputs 5 and 6; the synchronising one shows both breaker types.
    void applyVariant(bool synchronising);
    bool synchronising() const { return m_synchronising; }

    // The synchronism section has no behaviour yet and stays hidden.
    void hideSynchronism();

    TParamScrollBox* scrollBox() const { return m_scroll; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QCheckBox* maintenanceTick() const { return m_mnt; }
    QCheckBox* clockTick() const { return m_rel; }
    QPushButton* maintenanceSend() const { return m_button10; }
    QPushButton* clockSend() const { return m_button11; }
    TLCD* lcd(int n) const; // LCD5..LCD8
    TNumSpin* flutuador() const { return m_flutuador; }
    QLabel* panel4() const { return m_panel4; }

    static const QColor red;
    static const QColor black;

signals:
    void okClicked();
    void cancelClicked();

private:
    struct TBinding {
        const TParameterField* field = nullptr;
        TBoundedSpinBox* spin = nullptr;
        TNumSpin* numSpin = nullptr;
        QComboBox* list = nullptr;
        QCheckBox* check = nullptr;
        QButtonGroup* buttons = nullptr;
        QWidget* markTarget = nullptr; // where an out-of-range word is shown
        QLabel* caption = nullptr;
    };
    struct TScheduleControls {
        QSpinBox* sh = nullptr;
        QSpinBox* sm = nullptr;
        QSpinBox* eh = nullptr;
        QSpinBox* em = nullptr;
        QLabel* start = nullptr;
        QLabel* end = nullptr;
    };

    void buildPage();
    QWidget* buildParameterColumns();
    QWidget* buildInputs();
    QWidget* buildSchedules();
    QWidget* buildSynchronism();
    QGroupBox* group(const char* name);
    QGroupBox* group(const char* name, const QString& caption);
    void addFields(QGroupBox* box);
    void bindField(int index, QWidget* control, QLabel* caption);
    static QWidget* controlOf(const TBinding& b);
    static void nameControl(QWidget* control, const QString& accessibleName, const QString& description);
    void nameFields();
    QGroupBox* buildInput(int input);
    QGroupBox* buildMaintenance();
    QGroupBox* buildClock();
    QGroupBox* buildSchedule(const char* name, const QString& caption, const char* prefix,
                             const std::array<const char*, 6>& names, const char* daysName,
                             const QStringList& days, const char* flagName, const QString& flagCaption,
                             TScheduleControls& controls);
    void normaliseSchedule(TScheduleControls& c);
    void showOutOfRange(const TBinding& b, const TFieldValue& v);
    void refuseEntry(int index, const QString& typed);
    void clearRefusal(int index);
    void userChanged(int index);
    QWidget* named(const char* name) const;
    void paintCaption(QWidget* w, const QColor& colour);
    void setMarked(QWidget* target, bool on);
    void setPanel4(bool readOnly);
    std::vector<QWidget*> inputSixControls() const;

    QHash<QString, QWidget*> m_named;
    std::vector<TBinding> m_bindings;
    TPageValues m_values;
    std::vector<bool> m_touched;
    std::vector<bool> m_refused; // the last entry typed into the field was not taken
    bool m_filling = false;
    std::uint16_t m_modelCode = 0;
    bool m_synchronising = false;

    std::array<QButtonGroup*, 6> m_functions{};
    std::array<QButtonGroup*, 6> m_senses{};
    QButtonGroup* m_engine = nullptr;
    TScheduleControls m_peak, m_weekly, m_working;
    QComboBox* m_par71 = nullptr;
    QComboBox* m_par74 = nullptr;
    QComboBox* m_par77 = nullptr;
    QCheckBox* m_ppcarga = nullptr;
    QCheckBox* m_hpfail = nullptr;

    QLabel* m_panel4 = nullptr;
    TParamScrollBox* m_scroll = nullptr;
    QWidget* m_panel9 = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    TNumSpin* m_flutuador = nullptr;
    QCheckBox* m_mnt = nullptr;
    QCheckBox* m_rel = nullptr;
    QPushButton* m_button10 = nullptr;
    QPushButton* m_button11 = nullptr;
    std::array<TLCD*, 4> m_lcds{};
    QWidget* m_sol1 = nullptr;
    QWidget* m_sol2 = nullptr;
};
