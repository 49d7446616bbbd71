# The functions that add the tool chain's custom commands to a game project; included by
# textchainConfig.cmake.
