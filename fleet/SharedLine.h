#pragma once
// One line (a gateway's address, or a serial port) opened once for everyone
// who talks to units on it: the window's session on the unit shown in the
// panel and the fleet's background poll alike. A serial port cannot be opened
// twice, and two connections to one raw gateway would put two masters on its
// bus, so every user gets a TLineUser that sends through this one link.
//
// The link tells a read's outcome by unit and block only; the line remembers
// who asked what, in the order asked, and hands each outcome to the user whose
// request it ends. Every other user sees it too (the fleet keeps a unit's row
// from the panel's own polls). The line stays open while any user wants it
// open and closes when the last one lets it go.
#include "link/ControllerLink.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class TLineUser;

class TSharedLine : public std::enable_shared_from_this<TSharedLine> {
public:
    TSharedLine(std::unique_ptr<TControllerLink> link, QString key);
    ~TSharedLine();
    TSharedLine(const TSharedLine&) = delete;
    TSharedLine& operator=(const TSharedLine&) = delete;

    // What the pool files it under (TLinePool::lineKey).
    const QString& key() const { return m_key; }
    TControllerLink& link() { return *m_link; }
    const TControllerLink& link() const { return *m_link; }
    TLinkOpenState openState() const { return m_link->openState(); }

    // Requests sent and not ended yet, of every user (0: the line is idle).
    std::size_t pending() const { return m_pending.size(); }
    std::size_t pendingOf(const TLineUser* user) const;
    std::size_t userCount() const { return m_users.size(); }
    // Users that want the line open.
    std::size_t wantingOpen() const;

private:
    friend class TLineUser;
    struct TPending {
        TLineUser* user = nullptr; // nullptr: its user left or closed; the outcome is only shown
        bool read = true;
        std::uint8_t unit = 0;
        std::uint16_t first = 0;
        std::uint16_t count = 0;
        TWritePurpose purpose = TWritePurpose::key;
    };

    void attach(TLineUser* user);
    void detach(TLineUser* user);
    void send(TLineUser* user, const TLinkRequest& request);
    // The user wants the line open (again: a failed line is opened anew).
    void open(TLineUser* user);
    // The user lets the line go: its requests end as not sent for it now; the
    // link closes when nobody wants it any more.
    void close(TLineUser* user, bool abort);
    void setFrameBus(TLineUser* user, TFrameBus* bus);

    void readDone(std::uint8_t unit, std::uint16_t first, std::uint16_t count, const TLinkOutcome& outcome);
    void writeDone(std::uint8_t unit, TWritePurpose purpose, const TLinkOutcome& outcome);
    void stateChanged(TLinkOpenState state);
    // Ends the user's requests as not sent, for it alone.
    void abandon(TLineUser* user);
    void tellIdle();
    bool attached(const TLineUser* user) const;

    std::unique_ptr<TControllerLink> m_link;
    QString m_key;
    std::vector<TLineUser*> m_users;
    std::deque<TPending> m_pending;
    TLineUser* m_busOwner = nullptr;
    // What the link's callbacks reach: cut when the line goes, so a link
    // still finishing a call (or closing) tells nobody.
    struct TRelay {
        TSharedLine* line = nullptr;
    };
    std::shared_ptr<TRelay> m_relay;
    bool m_reopening = false;
    bool m_closingOnPurpose = false; // the line closed its link: not the port closed from outside
};
