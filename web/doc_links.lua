-- A pandoc filter for the browser bundle's documents. Links to the other
-- Markdown documents go to their HTML pages (a.md#part to a.html#part), a
-- link to LICENSE to LICENSE.txt, so that every link resolves inside the
-- bundle. Where the build sets the addresses of the release files and the
-- source (metadata "download" and "source"), the README's sections on them
-- begin with a link there.

local function is_local(target)
  return not target:match('^%a[%w+.-]*:') and not target:match('^#') and not target:match('^/')
end

local function rewrite(target)
  if not is_local(target) then return target end
  local path, rest = target:match('^([^#?]*)(.*)$')
  if path:match('%.md$') then
    path = path:gsub('%.md$', '.html')
  elseif path == 'LICENSE' or path:match('/LICENSE$') then
    path = path .. '.txt'
  end
  return path .. rest
end

local addresses = {}

local function address_line(before, address)
  return pandoc.Para({pandoc.Str(before), pandoc.Space(), pandoc.Link(pandoc.Str(address), address)})
end

-- Which section gets which line.
local lines = {
  ['download'] = function() return addresses.download and address_line('The release files:', addresses.download) end,
  ['build-from-source'] = function() return addresses.source and address_line('The source:', addresses.source) end,
}

return {
  {
    Meta = function(meta)
      for _, key in ipairs({'download', 'source'}) do
        local value = meta[key] and pandoc.utils.stringify(meta[key]) or ''
        if value ~= '' then addresses[key] = value end
      end
    end,
  },
  {
    Link = function(link)
      link.target = rewrite(link.target)
      return link
    end,
    Image = function(image)
      image.src = rewrite(image.src)
      return image
    end,
    Pandoc = function(doc)
      local blocks = {}
      for _, block in ipairs(doc.blocks) do
        blocks[#blocks + 1] = block
        if block.t == 'Header' and lines[block.identifier] then
          local line = lines[block.identifier]()
          if line then blocks[#blocks + 1] = line end
        end
      end
      doc.blocks = blocks
      return doc
    end,
  },
}
