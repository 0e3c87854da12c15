// Places and geo family: one place by id, reverse geocoding, place search
// and similar places.
// A declaration block of class Chirp: included inside its body (chirp.h);
// the options are in places.h.

// placeID is the service's hexadecimal place text.
void getGeoID(const std::string& placeID, JSONResultHandler success = {}, FailureHandler failure = {});

void getReverseGeocode(const Coordinate& coordinate, ReverseGeocodeOptions options = {},
                       JSONResultHandler success = {}, FailureHandler failure = {});

void searchGeo(SearchGeoOptions options = {}, JSONResultHandler success = {}, FailureHandler failure = {});

void getSimilarPlaces(const Coordinate& coordinate, const std::string& name,
                      SimilarPlacesOptions options = {}, JSONResultHandler success = {},
                      FailureHandler failure = {});
