#pragma once

#include <QObject>

#include <functional>

// Every widget re-reads its texts when the interface language changes: it gives itself a
// retranslate() that sets every text, tooltip and placeholder from L10n, and binds it once at the
// end of its constructor:
//
//     Retranslate::bind(this);
//
// bind runs retranslate at once and again after every settings change, for as long as the
// widget lives.
class Retranslate
{
public:
    Retranslate() = delete;

    static void bind(QObject *context, std::function<void()> retranslate);

    template<typename Widget>
    static void bind(Widget *widget)
    {
        bind(widget, [widget] { widget->retranslate(); });
    }
};
