// Trends family: the trends of a place, the places with trends, and the
// places with trends closest to a coordinate.
// A declaration block of class Chirp: included inside its body (chirp.h);
// the options are in trends.h.

void getTrendsPlace(const std::string& placeID, TrendsPlaceOptions options = {},
                    JSONResultHandler success = {}, FailureHandler failure = {});
void getAvailableTrends(JSONResultHandler success = {}, FailureHandler failure = {});
void getClosestTrends(const Coordinate& coordinate, JSONResultHandler success = {},
                      FailureHandler failure = {});
