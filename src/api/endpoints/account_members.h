// Account family: settings, credentials check and the profile.
// A declaration block of class Chirp: included inside its body (chirp.h);
// the options are in account.h.

// GET "account/settings.json" with no parameters (the accounts facade's
// logon check counts every success as a successful logon).
void getAccountSettings(JSONResultHandler success = {}, FailureHandler failure = {});

void verifyAccountCredentials(VerifyCredentialsOptions options = {}, JSONResultHandler success = {},
                              FailureHandler failure = {});

void updateAccountSettings(AccountSettingsOptions options = {}, JSONResultHandler success = {},
                           FailureHandler failure = {});

void updateUserProfile(UserProfileOptions options = {}, JSONResultHandler success = {},
                       FailureHandler failure = {});

// The image goes as its Base64 text under "image", a plain form value.
void updateProfileBackground(const Bytes& image, ProfileBackgroundOptions options = {},
                             JSONResultHandler success = {}, FailureHandler failure = {});

// The failure closure is required.
void updateProfileColors(ProfileColorsOptions options, JSONResultHandler success, FailureHandler failure);

void updateProfileImage(const Bytes& image, ProfileImageOptions options = {}, JSONResultHandler success = {},
                        FailureHandler failure = {});
