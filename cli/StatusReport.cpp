#include "cli/StatusReport.h"

#include "link/ControllerRegisters.h"
#include "panel/DisplayDecode.h"
#include "panel/LedDecode.h"
#include "panel/PanelLayout.h"

#include <QJsonArray>

namespace R = ControllerRegisters;

TStatusReport::TStatusReport(const std::vector<std::uint16_t>& live, const std::vector<std::uint16_t>& status, int page)
    : live(live), status(status), page(page)
{
    TDisplayDecode::RegisterImage image{};
    TDisplayDecode::StatusCopy copy{};
    for (std::size_t i = 0; i < live.size(); ++i)
        image.at(R::liveFirst - R::imageFirst + i) = live[i];
    for (std::size_t i = 0; i < status.size(); ++i) {
        image.at(R::statusFirst - R::imageFirst + i) = status[i];
        if (i + 1 < copy.size())
            copy[i + 1] = status[i];
    }
    ledWord = image.at(R::ledWord - R::imageFirst);
    modeCode = TLedDecode::decode(ledWord, 0).modeCode;
    // Every page of the display: together they are the controller's measurements in words.
    TDisplayDecode decode;
    for (std::uint8_t p = TDisplayDecode::firstPage; p <= TDisplayDecode::lastPage; ++p) {
        const TDisplayLines lines = decode.display(image, copy, TDisplayFlags{true, true, true}, modeCode, p, true, u'.');
        pages.push_back({lines.line1.value_or(QString()), lines.line2.value_or(QString())});
        maintenanceTitle = lines.maintenanceTitle;
        maintenanceLine = lines.maintenanceLine;
    }
    line1 = pages.at(static_cast<std::size_t>(page - 1)).first;
    line2 = pages.at(static_cast<std::size_t>(page - 1)).second;
}

QString TStatusReport::modelName(std::uint16_t modelCode)
{
    switch (modelCode) {
    case 2: return QStringLiteral("R47 Pmo");
    case 4: return QStringLiteral("R47 Solvane");
    default: return QStringLiteral("model %1").arg(modelCode);
    }
}

QString TStatusReport::modeName(std::uint8_t code)
{
    switch (code) {
    case 3: return QStringLiteral("automatic");
    case 2: return QStringLiteral("manual");
    case 1: return QStringLiteral("inhibited");
    default: return QStringLiteral("unknown");
    }
}

QJsonObject TStatusReport::json() const
{
    QJsonObject o;
    const std::uint16_t model = status.empty() ? 0 : status[0];
    const std::uint16_t state = live.at(R::stateCode - R::liveFirst);
    o[QStringLiteral("model")] = model;
    o[QStringLiteral("modelName")] = modelName(model);
    o[QStringLiteral("state")] = state;
    o[QStringLiteral("stateText")] = TDisplayDecode::stateText(state, live.at(32130 - R::liveFirst)).trimmed();
    o[QStringLiteral("mode")] = modeName(modeCode);
    const TLedStates leds = TLedDecode::decode(ledWord, 0).leds;
    QJsonObject lamps;
    for (int i = 0; i < ledCount; ++i) {
        const TLampState& lamp = leds.lamps[static_cast<std::size_t>(i)];
        lamps[QString::fromLatin1(TPanelLayout::leds()[static_cast<std::size_t>(i)].name)] =
            lamp.flashing ? QStringLiteral("flashing") : lamp.lit ? QStringLiteral("on") : QStringLiteral("off");
    }
    o[QStringLiteral("leds")] = lamps;
    QJsonObject display;
    display[QStringLiteral("page")] = page;
    display[QStringLiteral("line1")] = line1;
    display[QStringLiteral("line2")] = line2;
    o[QStringLiteral("display")] = display;
    QJsonArray all;
    for (const auto& [first, second] : pages)
        all.append(QJsonArray{first, second});
    o[QStringLiteral("pages")] = all;
    o[QStringLiteral("maintenance")] = (maintenanceTitle + u' ' + maintenanceLine).simplified();
    QJsonObject registers;
    for (std::size_t i = 0; i < live.size(); ++i)
        registers[QString::number(R::liveFirst + i)] = live[i];
    for (std::size_t i = 0; i < status.size(); ++i)
        registers[QString::number(R::statusFirst + i)] = status[i];
    o[QStringLiteral("registers")] = registers;
    return o;
}

QString TStatusReport::text() const
{
    const QJsonObject o = json();
    QString out;
    out += QStringLiteral("model        %1 (code %2)\n").arg(o[u"modelName"].toString()).arg(o[u"model"].toInt());
    out += QStringLiteral("state        %1 (code %2)\n").arg(o[u"stateText"].toString()).arg(o[u"state"].toInt());
    out += QStringLiteral("mode         %1\n").arg(o[u"mode"].toString());
    QStringList lamps;
    const QJsonObject leds = o[u"leds"].toObject();
    for (const TLedSpec& spec : TPanelLayout::leds())
        lamps << QStringLiteral("%1=%2").arg(QString::fromLatin1(spec.name), leds[QString::fromLatin1(spec.name)].toString());
    out += QStringLiteral("leds         %1\n").arg(lamps.join(u' '));
    out += QStringLiteral("maintenance  %1\n").arg(o[u"maintenance"].toString());
    out += QStringLiteral("display      |%1|\n             |%2|\n").arg(line1, line2);
    return out;
}
