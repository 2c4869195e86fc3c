/*
 * Keeps the WOL password in the platform's credential store behind two functions that give the
 * same results on both platforms. On Windows a generic credential holds the password as UTF-16
 * bytes; elsewhere a Secret Service item with the attribute account=WOL holds it as UTF-8 text.
 * The Secret Service path first checks that a session bus can be found. It then passes a
 * Deadline's cancellable to every libsecret call and never unlocks a collection or item.
 */
#include "platform/Credentials.h"

#ifdef __WINDOWS__

#include <wx/msw/wrapwin.h>
#include <wincred.h>

#include <vector>

namespace
{

const wchar_t* const kTarget = L"Sorvane/WOL password";

} // namespace

SV_CredentialResult LoadWolPassword(wxString& password)
{
    PCREDENTIALW credential = nullptr;
    // A missing credential gives NotFound; any other failure of the read means the store could not
    // be used.
    if (!::CredReadW(kTarget, CRED_TYPE_GENERIC, 0, &credential))
        return ::GetLastError() == ERROR_NOT_FOUND ? SV_CredentialResult::NotFound : SV_CredentialResult::Unavailable;
    const wchar_t* blob = reinterpret_cast<const wchar_t*>(credential->CredentialBlob);
    // The blob size is in bytes, so dividing by the size of wchar_t gives the character count. The
    // text is taken with that length, not up to a terminator.
    const size_t length = credential->CredentialBlobSize / sizeof(wchar_t);
    password = wxString(blob, length);
    ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    ::CredFree(credential);
    return SV_CredentialResult::Ok;
}

SV_CredentialResult StoreWolPassword(const wxString& password)
{
    if (password.empty())
    {
        // Deleting a credential that does not exist counts as success, so clearing twice still
        // gives Ok.
        if (::CredDeleteW(kTarget, CRED_TYPE_GENERIC, 0) || ::GetLastError() == ERROR_NOT_FOUND)
            return SV_CredentialResult::Ok;
        return SV_CredentialResult::Unavailable;
    }
    std::wstring wide = password.ToStdWstring();
    CREDENTIALW credential = {};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = const_cast<wchar_t*>(kTarget);
    credential.UserName = const_cast<wchar_t*>(L"WOL");
    // The blob is the UTF-16 text without a terminating zero, which is how LoadWolPassword reads
    // it back.
    credential.CredentialBlobSize = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(&wide[0]);
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const BOOL ok = ::CredWriteW(&credential, 0);
    ::SecureZeroMemory(&wide[0], wide.size() * sizeof(wchar_t));
    return ok ? SV_CredentialResult::Ok : SV_CredentialResult::Unavailable;
}

#else // Secret Service through libsecret

// The search by object path tells locked items from missing ones; it has been
// part of libsecret's API since 0.7 but is still marked unstable.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace
{

const SecretSchema* WolSchema()
{
    static const SecretSchema schema = {
        "org.sorvane.WolPassword",
        SECRET_SCHEMA_NONE,
        {
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

const char* const kAccount = "WOL";
const char* const kLabel = "Sorvane WOL password";

// Every call to the store gives up after this long, so a service that does not
// answer cannot hold the program.
constexpr std::chrono::seconds kTimeLimit{5};

// Cancels its GCancellable when the time limit passes before it is destroyed.
class Deadline
{
public:
    Deadline() : cancellable(g_cancellable_new())
    {
        // The watcher waits up to kTimeLimit for done. Only a timeout cancels, so a Deadline
        // destroyed in time leaves the cancellable untouched.
        watcher = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!cv.wait_for(lock, kTimeLimit, [this] { return done; }))
                g_cancellable_cancel(cancellable);
        });
    }
    ~Deadline()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        cv.notify_one();
        // The watcher is joined before the unref, so it never touches a freed cancellable.
        watcher.join();
        g_object_unref(cancellable);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* const cancellable;

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread watcher;
};

// Without an address of a session bus, GLib would try to start one through
// X11 autolaunch; there is no store to reach then.
bool SessionBusConfigured()
{
    wxString address;
    if (wxGetEnv("DBUS_SESSION_BUS_ADDRESS", &address) && !address.empty())
        return true;
    wxString runtimeDir;
    struct stat st;
    // Otherwise the per-user bus socket at $XDG_RUNTIME_DIR/bus must exist and be a socket.
    return wxGetEnv("XDG_RUNTIME_DIR", &runtimeDir) && !runtimeDir.empty() &&
           ::stat((runtimeDir + "/bus").fn_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

struct ErrorHolder
{
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
};

struct AttributesHolder
{
    // Built as account=WOL and used for every search, clear and create.
    GHashTable* table = secret_attributes_build(WolSchema(), "account", kAccount, nullptr);
    ~AttributesHolder()
    {
        if (table)
            g_hash_table_unref(table);
    }
};

// The service with an open session for transferring secrets, or null.
SecretService* ConnectService(GCancellable* cancellable)
{
    ErrorHolder err;
    // Any error is freed with the holder; the caller sees only null.
    return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &err.error);
}

} // namespace

SV_CredentialResult LoadWolPassword(wxString& password)
{
    if (!SessionBusConfigured())
        return SV_CredentialResult::Unavailable;
    Deadline deadline;
    SecretService* service = ConnectService(deadline.cancellable);
    if (!service)
        return SV_CredentialResult::Unavailable;

    AttributesHolder attributes;
    ErrorHolder err;
    gchar** unlocked = nullptr;
    gchar** locked = nullptr;
    // Nothing here unlocks anything: that could ask the user through a prompt.
    SV_CredentialResult result = SV_CredentialResult::Unavailable;
    // Matching items come back as D-Bus object paths, split into an unlocked and a locked list.
    if (secret_service_search_for_dbus_paths_sync(service, WolSchema(), attributes.table, deadline.cancellable,
                                                  &unlocked, &locked, &err.error))
    {
        // Only the first unlocked match is read. A failed read leaves the result Unavailable.
        if (unlocked && unlocked[0])
        {
            ErrorHolder secretErr;
            SecretValue* value =
                secret_service_get_secret_for_dbus_path_sync(service, unlocked[0], deadline.cancellable, &secretErr.error);
            if (value)
            {
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                // The secret is taken as UTF-8 of the given length, not up to a zero byte.
                password = wxString::FromUTF8(bytes, length);
                secret_value_unref(value);
                result = SV_CredentialResult::Ok;
            }
        }
        else if (!locked || !locked[0])
            result = SV_CredentialResult::NotFound;
        // else: only in a locked collection
    }
    // g_strfreev accepts null, so these calls run whether or not the search filled the lists.
    g_strfreev(unlocked);
    g_strfreev(locked);
    g_object_unref(service);
    return result;
}

SV_CredentialResult StoreWolPassword(const wxString& password)
{
    if (!SessionBusConfigured())
        return SV_CredentialResult::Unavailable;
    Deadline deadline;
    SecretService* service = ConnectService(deadline.cancellable);
    if (!service)
        return SV_CredentialResult::Unavailable;

    AttributesHolder attributes;
    SV_CredentialResult result = SV_CredentialResult::Unavailable;
    if (password.empty())
    {
        // Removes the matching unlocked items; "nothing to remove" is no error.
        ErrorHolder err;
        secret_service_clear_sync(service, WolSchema(), attributes.table, deadline.cancellable, &err.error);
        // The return value of the clear is ignored; only the error decides the result.
        if (!err.error)
            result = SV_CredentialResult::Ok;
    }
    else
    {
        ErrorHolder err;
        SecretCollection* collection = secret_collection_for_alias_sync(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.cancellable, &err.error);
        // A missing or locked default collection would need a prompt to
        // create or unlock: treat it as no store.
        if (collection && !secret_collection_get_locked(collection))
        {
            std::string utf8 = password.utf8_string();
            SecretValue* value = secret_value_new(utf8.data(), static_cast<gssize>(utf8.size()), "text/plain");
            // The UTF-8 copy is overwritten with zeros once the value has been built from it.
            std::fill(utf8.begin(), utf8.end(), '\0');
            ErrorHolder createErr;
            // SECRET_ITEM_CREATE_REPLACE makes a later store replace the item with the same
            // attributes instead of adding another one.
            SecretItem* item = secret_item_create_sync(collection, WolSchema(), attributes.table, kLabel, value,
                                                       SECRET_ITEM_CREATE_REPLACE, deadline.cancellable,
                                                       &createErr.error);
            secret_value_unref(value);
            // Only a created item counts as Ok. A locked or missing default collection leaves the
            // result Unavailable.
            if (item)
            {
                result = SV_CredentialResult::Ok;
                g_object_unref(item);
            }
        }
        if (collection)
            g_object_unref(collection);
    }
    g_object_unref(service);
    return result;
}

#endif
