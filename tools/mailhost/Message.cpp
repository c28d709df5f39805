#include "tools/mailhost/Message.h"

#include <gmime/gmime.h>

#include "tools/mailhost/HeaderText.h"

namespace zentrova::mailhost {
namespace {

const char* NameOrNull(const Mailbox& m) { return m.name.empty() ? nullptr : m.name.c_str(); }

std::string DomainOf(const std::string& address) {
    std::size_t at = address.rfind('@');
    return at == std::string::npos || at + 1 == address.size() ? "localhost"
                                                               : address.substr(at + 1);
}

// GMime's encoder writes longer encoded words than readers must accept, so the fields with the
// user's text get their wire form from HeaderText; GMime reads it back into its own fields.
void SetRawValue(GMimeMessage* message, const char* field, const std::string& value) {
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    if (GMimeHeader* header = g_mime_header_list_get_header(headers, field))
        g_mime_header_set_raw_value(header, value.c_str());
}

}  // namespace

void InitMime() { g_mime_init(); }
void ShutdownMime() { g_mime_shutdown(); }

std::string ComposeMessage(const OutgoingMail& mail, LineEnds lineEnds) {
    GMimeMessage* message = g_mime_message_new(TRUE);
    g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_FROM, NameOrNull(mail.from),
                               mail.from.address.c_str());
    for (const auto& m : mail.to) {
        g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_TO, NameOrNull(m),
                                   m.address.c_str());
    }
    for (const auto& m : mail.cc) {
        g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_CC, NameOrNull(m),
                                   m.address.c_str());
    }
    g_mime_message_set_subject(message, mail.subject.c_str(), "UTF-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message, now);
    g_date_time_unref(now);
    char* id = g_mime_utils_generate_message_id(DomainOf(mail.from.address).c_str());
    g_mime_message_set_message_id(message, id);
    g_free(id);

    // Set as bytes, not as text: set_text would pick the smallest charset that fits.
    GMimeTextPart* part = g_mime_text_part_new_with_subtype("plain");
    GMimeStream* content = g_mime_stream_mem_new_with_buffer(mail.body.data(), mail.body.size());
    GMimeDataWrapper* wrapper =
        g_mime_data_wrapper_new_with_stream(content, GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content(GMIME_PART(part), wrapper);
    g_object_unref(wrapper);
    g_object_unref(content);
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part), "charset", "UTF-8");
    g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_BASE64);
    g_mime_message_set_mime_part(message, GMIME_OBJECT(part));
    g_object_unref(part);

    SetRawValue(message, "From", MailboxListValue("From", {mail.from}));
    if (!mail.to.empty()) SetRawValue(message, "To", MailboxListValue("To", mail.to));
    if (!mail.cc.empty()) SetRawValue(message, "Cc", MailboxListValue("Cc", mail.cc));
    SetRawValue(message, "Subject", UnstructuredValue("Subject", mail.subject));

    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(
        options, lineEnds == LineEnds::Crlf ? GMIME_NEWLINE_FORMAT_DOS : GMIME_NEWLINE_FORMAT_UNIX);
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(GMIME_OBJECT(message), options, out);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    std::string result(reinterpret_cast<const char*>(bytes->data), bytes->len);
    g_object_unref(out);
    g_mime_format_options_free(options);
    g_object_unref(message);
    return result;
}

}  // namespace zentrova::mailhost
