-- The same client-side work as stav.lua (a request built in Lua for every request, every reply
-- body matched in Lua) against a server with one fixed reply, so that both servers are
-- measured through an equally busy wrk.
replies = 0

function request()
  return wrk.format("GET", "/stav?id=1&nahoru=0&doleva=0&doprava=0",
                    { ["Cookie"] = "orbelin=00000000000000000000000000000000" })
end

function response(status, headers, body)
  local first, vy = body:match("^([^\r]*)\r\n[^\r]*\r\n[^ ]* ([^\r]*)\r\n")
  if first ~= nil and tonumber(vy) ~= nil then
    replies = replies + 1
  end
end
