/*
 * Parses one raw message into a GMimeMessage and offers only what the tests compare: whether
 * parsing succeeded, the decoded subject, and each address list as Mailbox values.
 */
#pragma once

#include <gmime/gmime.h>

#include <string>
#include <vector>

#include "tools/mailhost/Addresses.h"

// A raw message as another program reads it: GMime's parser, not the code that wrote it. GMime
// must be initialised (g_mime_init).
namespace zentrova::testing {

class ParsedMessage {
public:
    // Parser and stream are released once the message is built; message_ stays null when GMime
    // cannot build one.
    explicit ParsedMessage(const std::string& raw) {
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        message_ = g_mime_parser_construct_message(parser, nullptr);
        g_object_unref(parser);
        g_object_unref(stream);
    }
    ~ParsedMessage() {
        if (message_) g_object_unref(message_);
    }
    // The destructor releases message_, so a copy would release it twice.
    ParsedMessage(const ParsedMessage&) = delete;
    ParsedMessage& operator=(const ParsedMessage&) = delete;

    bool Ok() const { return message_ != nullptr; }
    // Neither reader checks message_ for null; callers test Ok first.
    std::string Subject() const {
        const char* s = g_mime_message_get_subject(message_);
        return s ? s : "";
    }
    std::vector<mailhost::Mailbox> Mailboxes(GMimeAddressType type) const {
        std::vector<mailhost::Mailbox> out;
        InternetAddressList* list = g_mime_message_get_addresses(message_, type);
        for (int i = 0; i < internet_address_list_length(list); ++i) {
            InternetAddress* a = internet_address_list_get_address(list, i);
            // A missing display name becomes "", matching a Mailbox built without one.
            const char* name = internet_address_get_name(a);
            out.push_back(
                {name ? name : "", internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a))});
        }
        return out;
    }

private:
    GMimeMessage* message_ = nullptr;
};

}  // namespace zentrova::testing
