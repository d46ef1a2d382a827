// Documents service answers, personal-data requests and push subscriptions; the barcode a document's
// "account_barcode" field holds as JSON text.
#include "fuzz_common.h"
#include "models/documents.h"
#include "models/pdn.h"
#include "models/push.h"
#include "profile/document_barcodes.h"

using namespace darnovi;

// Each decoder gets the whole input; a failed decode returns early inside the helper and the next
// type is still tried.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto in = fuzzing::bytes(data, size);
    fuzzing::exerciseList<DocumentSearch>(in, [](DocumentSearch& d) {
        DocumentSearch copy;
        copy.copyFieldsFrom(d);
        if (!d.fields || !d.fields->is_object()) return;
        // The field is a string that itself holds JSON, so the drawing code receives arbitrary
        // text here, including text that does not parse.
        if (const Json* barcode = json::member(*d.fields, "account_barcode"); barcode && barcode->is_string())
            (void)drawAccountBarcode(json::toQString(*barcode), 300);
    });
    // exerciseList() has no form without a callback, hence the empty one.
    fuzzing::exerciseList<DocumentType>(in, [](const DocumentType&) {});
    fuzzing::exercise<DocumentSearch>(in);
    fuzzing::exercise<Attach>(in);
    fuzzing::exerciseList<Pdn>(in, [](const Pdn& p) { (void)p.getDate(); });
    fuzzing::exerciseList<PushType>(in, [](const PushType&) {});
    fuzzing::exerciseList<PushSub>(in, [](const PushSub& s) { (void)s.isLive(); });
    return 0;
}
