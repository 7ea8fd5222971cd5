#pragma once

#include <QString>
#include <QStringList>

// What the news panel says. The artwork tool paints it into the panel's picture and the window
// hands it to screen readers, so both read the same words from here.
namespace news_text {

inline QString masthead()
{
    return QStringLiteral("The Wobbleton Gazette");
}

inline QString headline()
{
    return QStringLiteral("The Harvest Fair is back!");
}

inline QString lead()
{
    return QStringLiteral("Stalls, fiddles and the great pumpkin weigh-in return to the village "
                          "green this weekend!");
}

inline QStringList items()
{
    return {
        QStringLiteral("The old mill turns again: fresh flour for all."),
        QStringLiteral("The clock tower leans a little further each spring, yet still rings on "
                       "time."),
        QStringLiteral("New quests wait beyond Quillmoor bridge."),
    };
}

inline QString sign_off()
{
    return QStringLiteral("See you on the green!");
}

// Everything after the masthead, in reading order.
inline QString body()
{
    return (QStringList{headline(), lead()} + items() + QStringList{sign_off()})
        .join(QLatin1Char(' '));
}

} // namespace news_text
